#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "error/internal_fault.hpp"
#include "error/io_error.hpp"
#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::io {

using error::IoError;

// Where a decode in runs stopped: slots below `end_slot` are placed (empty where a run failed) and the walk
// stopped at byte `end_pos`; `error` is that of the lowest faulty slot, if any.
struct SlotRunsOutcome {
  std::size_t end_slot = 0;
  std::size_t end_pos = 0;
  std::optional<IoError> error;
};

// Slots handed out to a decoding thread at a time.
inline constexpr std::size_t kRunSlots = 16'384;
// Runs the walk may have handed out beyond those read from the first on, while helpers read them: enough to
// keep every helper busy, few enough that the bytes between the walk and the reads (which a streamed payload
// keeps until they are read) stay a few mebibytes however far the walk could run ahead.
inline constexpr std::size_t kRunsAheadOfReads = 32;

// Helpers worth having for up to `slot_limit` slots on `threads` threads in all: no more threads than runs
// there can be, so a payload of one run is walked and read on the calling thread alone.
inline unsigned slot_run_helpers(std::size_t slot_limit, unsigned threads) noexcept {
  return static_cast<unsigned>(std::min<std::size_t>(threads, slot_limit / kRunSlots + 1)) - (threads > 0 ? 1 : 0);
}

// Slots of a payload decoded on several threads. The calling thread walks the slots, measuring each just
// far enough to know where it ends, and hands out runs of slots as it finds them; the other threads decode
// whole runs. The walk stops at the first slot it cannot measure, at `slot_limit` or at the payload's end;
// the caller reads what follows one slot at a time. A run's error is that of its lowest faulty slot and the
// lowest failing run decides, so a damaged payload fails as a reader going slot by slot fails.
//
// `walker.has_byte_at(pos)` tells whether the payload goes on at `pos` (waiting for bytes still to come);
// `walker.measure(pos)` answers the end of the slot at `pos`, or nullopt; a walker may also have
// `skip_usual(pos, most)`, which moves `pos` past up to `most` slots it measures cheaply in a row and
// answers how many; `walker.release_read(begin, end)`
// learns that the bytes [begin, end) of the runs from the first on have all been read for the last time (it
// is called under a lock, one call at a time, with `begin` the decode's first byte and `end` growing).
// `make_decoder()` gives each thread a decoder whose `decode(slot, pos)` reads and places the slot and
// answers its end (or the error), and whose `place_empty(slot)` fills a slot of a run that stopped before it;
// a decoder with a `finish()` has it called once its thread has taken its last run (not when that thread
// ends by an exception).
template <class Walker, class MakeDecoder>
class SlotRuns {
 public:
  SlotRuns(std::size_t slot_limit, Walker& walker, MakeDecoder make_decoder)
      : slot_limit_(slot_limit), walker_(walker), make_decoder_(std::move(make_decoder)),
        runs_(slot_limit / kRunSlots + 1), failures_(runs_.size()), settled_(runs_.size(), false) {}

  // Decodes from slot 0 at byte `pos`, walking on the calling thread and decoding on the team's helpers,
  // and on the calling thread once the walk is over.
  SlotRunsOutcome run(std::size_t pos, parallel::WorkerTeam& team) {
    SlotRunsOutcome outcome;
    // Without helpers the walk reads the runs itself once it is over, so it never waits for them.
    const bool helped = team.helpers() > 0;
    team.run([this] { decode_runs(); },
             [&] {
               outcome = walk(pos, helped);
               decode_runs();
             });
    if (const std::size_t failed = first_failed_run_.load(std::memory_order_relaxed); failed < failures_.size()) {
      outcome.error = std::move(failures_[failed]);
    }
    return outcome;
  }

 private:
  struct Run {
    std::size_t first_slot = 0;
    std::size_t end_slot = 0;
    std::size_t begin_pos = 0;
    std::size_t end_pos = 0;
  };
  static constexpr std::uint64_t kClosed = std::uint64_t{1} << 63;

  SlotRunsOutcome walk(std::size_t pos, bool helped) {
    // The workers wait for runs until the walk is closed, however it ends.
    struct CloseOnExit {
      std::atomic<std::uint64_t>& published;
      ~CloseOnExit() {
        published.fetch_or(kClosed, std::memory_order_release);
        published.notify_all();
      }
    } close_on_exit{published_};
    std::size_t slot = 0;
    std::size_t published = 0;
    while (slot < slot_limit_) {
      if (helped) wait_for_reads(published);
      Run run{slot, slot, pos, pos};
      const std::size_t run_end = std::min(slot_limit_, slot + kRunSlots);
      while (run.end_slot < run_end && walker_.has_byte_at(run.end_pos)) {
        if constexpr (requires(std::size_t& pos) { walker_.skip_usual(pos, run_end); }) {
          run.end_slot += walker_.skip_usual(run.end_pos, run_end - run.end_slot);
          if (run.end_slot == run_end || !walker_.has_byte_at(run.end_pos)) break;
        }
        const std::optional<std::size_t> next = walker_.measure(run.end_pos);
        if (!next) break;
        run.end_pos = *next;
        ++run.end_slot;
      }
      if (run.end_slot == run.first_slot) break;
      runs_[published++] = run;
      published_.store(published, std::memory_order_release);
      published_.notify_all();
      slot = run.end_slot;
      pos = run.end_pos;
      if (slot < run_end) break;
    }
    return {slot, pos, std::nullopt};
  }

  // Holds the walk while it has handed out kRunsAheadOfReads runs beyond those read from the first on. Every
  // run handed out is read by a helper that takes it, so the wait ends, unless a helper has left by a fault:
  // the walk then goes on, and the fault fails the decode.
  void wait_for_reads(std::size_t published) {
    for (;;) {
      const std::uint64_t state = reads_.load(std::memory_order_acquire);
      if ((state & kFaulted) != 0 || published < (state & ~kFaulted) + kRunsAheadOfReads) return;
      reads_.wait(state, std::memory_order_acquire);
    }
  }

  void decode_runs() {
    // A helper that leaves by a fault lets a waiting walk go.
    struct FaultNotice {
      SlotRuns& runs;
      const int faults = std::uncaught_exceptions();
      ~FaultNotice() {
        if (std::uncaught_exceptions() == faults) return;
        runs.reads_.fetch_or(kFaulted, std::memory_order_release);
        runs.reads_.notify_all();
      }
    } notice{*this};
    auto decoder = make_decoder_();
    for (std::size_t r = next_run_.fetch_add(1); wait_for(r); r = next_run_.fetch_add(1)) {
      const Run& run = runs_[r];
      std::size_t slot = run.first_slot;
      std::size_t pos = run.begin_pos;
      // After a failure in an earlier run nothing later counts; the slots are only filled.
      if (first_failed_run_.load(std::memory_order_relaxed) > r) {
        for (; slot < run.end_slot; ++slot) {
          auto next = decoder.decode(slot, pos);
          if (!next) {
            fail(r, std::move(next.error()));
            break;
          }
          pos = *next;
        }
        if (slot == run.end_slot && pos != run.end_pos) error::raise_internal_fault("a run of slots read to another end");
      }
      for (; slot < run.end_slot; ++slot) decoder.place_empty(slot);
      settle(r);
    }
    if constexpr (requires { decoder.finish(); }) decoder.finish();
  }

  // Marks run r read; when that lengthens the prefix of runs all read, the walker may give their bytes back.
  void settle(std::size_t r) {
    const std::lock_guard lock(settled_mutex_);
    settled_[r] = true;
    const std::size_t before = settled_prefix_;
    while (settled_prefix_ < settled_.size() && settled_[settled_prefix_]) ++settled_prefix_;
    if (settled_prefix_ > before) {
      walker_.release_read(runs_[0].begin_pos, runs_[settled_prefix_ - 1].end_pos);
      std::uint64_t state = reads_.load(std::memory_order_relaxed);
      while (!reads_.compare_exchange_weak(state, (state & kFaulted) | settled_prefix_, std::memory_order_release)) {
      }
      reads_.notify_all();
    }
  }

  // Whether run r is, or will be, published; waits for the walk until it knows.
  bool wait_for(std::size_t r) {
    for (;;) {
      const std::uint64_t state = published_.load(std::memory_order_acquire);
      if (r < (state & ~kClosed)) return true;
      if ((state & kClosed) != 0) return false;
      published_.wait(state, std::memory_order_acquire);
    }
  }

  void fail(std::size_t r, IoError error) {
    failures_[r] = std::move(error);
    std::size_t seen = first_failed_run_.load(std::memory_order_relaxed);
    while (r < seen && !first_failed_run_.compare_exchange_weak(seen, r, std::memory_order_relaxed)) {
    }
  }

  std::size_t slot_limit_;
  Walker& walker_;
  MakeDecoder make_decoder_;
  // Written by the walk before the count that publishes them; each read only after that count is seen.
  std::vector<Run> runs_;
  std::vector<std::optional<IoError>> failures_;
  std::atomic<std::uint64_t> published_{0};
  std::atomic<std::size_t> next_run_{0};
  std::atomic<std::size_t> first_failed_run_{SIZE_MAX};
  std::mutex settled_mutex_;
  std::vector<bool> settled_;
  std::size_t settled_prefix_ = 0;
  // The settled prefix as the walk waits on it, with kFaulted once a helper has left by a fault.
  static constexpr std::uint64_t kFaulted = std::uint64_t{1} << 63;
  std::atomic<std::uint64_t> reads_{0};
};

}  // namespace tessel::graph::io
