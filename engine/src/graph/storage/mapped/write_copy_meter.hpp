#pragma once

#include <cstdint>

namespace tessel::graph::storage::mapped {

// The bytes the storage copied on this thread for a writer: record chunks shared with another holder of the
// table (the served graph, the statement's undo copy), and mapped or shared arrays turned into heap copies on
// their first write. None of it is what a write adds, yet it is what a write makes the process hold, so a write
// statement charges what this grows by while it runs against its ceiling. Only ever grows; readers take
// differences. A write runs its changes on one thread, which is the thread that counts them.
class WriteCopyMeter {
 public:
  static void note(std::uint64_t bytes) noexcept { bytes_ += bytes; }
  static std::uint64_t bytes() noexcept { return bytes_; }

 private:
  static inline thread_local std::uint64_t bytes_ = 0;
};

}  // namespace tessel::graph::storage::mapped
