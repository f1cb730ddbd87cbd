#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>

namespace tessel::graph::storage {

// The bytes of storage made on this thread beyond the records a write adds: record chunks placed for reads
// or copied because another holder shares them (the served graph, the statement's undo copy), and arrays
// turned into heap copies (a mapped array on its first write, a shared one for a writer's copy). A write
// statement holds all of it until it ends (its reader's guard keeps even the records that reads dropped
// beyond the record budget), so it charges what this grows by while it runs against its ceiling. Only ever
// grows; readers take differences. A write runs its changes and its lookups on its own thread, which is the
// thread that counts them.
//
// Record chunks that reads placed and a drop took out are freed again once no reader can hold them; the
// thread that frees them counts them apart (`freed`), so that a write that frees, between its batches, what
// its reads placed is charged what it still holds, not everything it ever placed.
//
// While a write runs, the meter also knows how far it may still grow before the write's ceiling is passed:
// a caller about to make one large structure at once (an id index over a whole type) asks for that room
// first, so that the structure is never made only to be counted past the ceiling afterwards.
class StorageGrowthMeter {
 public:
  static void note(std::uint64_t bytes) noexcept { bytes_ += bytes; }
  static std::uint64_t bytes() noexcept { return bytes_; }
  static void note_freed(std::uint64_t bytes) noexcept { freed_ += bytes; }
  static std::uint64_t freed() noexcept { return freed_; }
  // The value of bytes() past which this thread's write is over its ceiling; the largest value outside a
  // write. Set by the write's allowance as its charges grow.
  static std::uint64_t limit() noexcept { return limit_; }
  static void set_limit(std::uint64_t limit) noexcept { limit_ = limit; }
  // Whether `bytes` more still keep this thread's write within its ceiling.
  static bool has_room(std::uint64_t bytes) noexcept { return bytes_ <= limit_ && bytes <= limit_ - bytes_; }

  // A column a write adds is counted here whole, a cell for every row of its type; the write's charge for a
  // property it sets holds a share for that property's cell too, so each cell the write then fills in such a
  // column is counted here (`prepaid_cells`) for the write to take that share back, and no cell counts twice.
  // The write in progress on this thread: 0 outside a write. Set by the write's allowance, which restores
  // the enclosing write's when it ends.
  static std::uint64_t write() noexcept { return write_; }
  static std::uint64_t begin_write() noexcept { return write_ = writes_.fetch_add(1, std::memory_order_relaxed) + 1; }
  static void resume_write(std::uint64_t write) noexcept { write_ = write; }
  static void note_prepaid_cell() noexcept { ++prepaid_cells_; }
  static std::uint64_t prepaid_cells() noexcept { return prepaid_cells_; }

 private:
  static inline thread_local std::uint64_t bytes_ = 0;
  static inline thread_local std::uint64_t freed_ = 0;
  static inline thread_local std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
  static inline thread_local std::uint64_t write_ = 0;
  // Numbered across threads: a column a write on one thread added must not pass for one that a later write on
  // another thread added, whose cells that write's charges paid for.
  static inline std::atomic<std::uint64_t> writes_ = 0;
  static inline thread_local std::uint64_t prepaid_cells_ = 0;
};

// Thrown on a write's thread instead of making a structure the write's ceiling has no room for; the write
// statement catches it where it catches a failed allocation and answers its ceiling's refusal. Nothing was
// made when it is thrown.
class GrowthPastWriteCeiling : public std::exception {
 public:
  const char* what() const noexcept override { return "the write's ceiling has no room for this structure"; }
};

// Asks for room for `bytes` on this thread: throws GrowthPastWriteCeiling when its write has none.
inline void require_growth_room(std::uint64_t bytes) {
  if (!StorageGrowthMeter::has_room(bytes)) throw GrowthPastWriteCeiling();
}

}  // namespace tessel::graph::storage
