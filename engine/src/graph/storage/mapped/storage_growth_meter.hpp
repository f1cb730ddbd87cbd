#pragma once

#include <cstdint>

namespace tessel::graph::storage::mapped {

// The bytes of storage made on this thread beyond the records a write adds: record chunks placed for reads
// or copied because another holder shares them (the served graph, the statement's undo copy), and arrays
// turned into heap copies (a mapped array on its first write, a shared one for a writer's copy). A write
// statement holds all of it until it ends (its reader's guard keeps even the records that reads dropped
// beyond the record budget), so it charges what this grows by while it runs against its ceiling. Only ever
// grows; readers take differences. A write runs its changes and its lookups on its own thread, which is the
// thread that counts them.
class StorageGrowthMeter {
 public:
  static void note(std::uint64_t bytes) noexcept { bytes_ += bytes; }
  static std::uint64_t bytes() noexcept { return bytes_; }

 private:
  static inline thread_local std::uint64_t bytes_ = 0;
};

}  // namespace tessel::graph::storage::mapped
