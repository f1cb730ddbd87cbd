#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

#include "graph/parallel/thread_start.hpp"

namespace tessel::graph::storage {

// Faults in, on background threads, the pages of fresh memory that one thread is about to fill from start
// to end. The kernel zeroes every fresh page at its first touch; done here, that zeroing runs beside the
// filling thread instead of inside it. The memory's contents are never touched, so the filling thread may
// reach a page first: it then faults it itself, as it would have without this. The memory must outlive
// the object; the destructor stops the threads at their next piece and waits for them.
class PagePrefault {
 public:
  // The whole pages of `ranges`, in 2 MiB pieces taken lowest first (the filling thread's order), on up to
  // `threads` threads, or on those of them the system lets start. Ranges under 4 MiB are left to the filling
  // thread.
  PagePrefault(std::span<const std::span<std::byte>> ranges, unsigned threads);
  PagePrefault(const PagePrefault&) = delete;
  PagePrefault& operator=(const PagePrefault&) = delete;
  ~PagePrefault();

 private:
  void run() noexcept;

  std::vector<std::span<std::byte>> pieces_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<parallel::Thread> threads_;
};

}  // namespace tessel::graph::storage
