#include "graph/storage/page_prefault.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace tessel::graph::storage {
namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kPiece = std::uintptr_t{2} << 20;
// The threads only call madvise in a loop.
constexpr std::size_t kStackBytes = 64 << 10;

}  // namespace

PagePrefault::PagePrefault(std::span<const std::span<std::byte>> ranges, unsigned threads) {
  for (const std::span<std::byte> range : ranges) {
    if (range.size() < 2 * kPiece) continue;
    const auto begin = reinterpret_cast<std::uintptr_t>(range.data());
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (begin + range.size()) & ~(kPage - 1);
    for (std::uintptr_t at = first; at < end; at += kPiece) {
      pieces_.emplace_back(reinterpret_cast<std::byte*>(at), std::min(kPiece, end - at));
    }
  }
  if (pieces_.empty()) return;
  threads = std::min<std::size_t>(threads, pieces_.size());
  threads_.reserve(threads);
  // The faulting thread is only a head start: one that cannot start leaves its pages to the filling thread.
  for (unsigned t = 0; t < threads; ++t) {
    parallel::Thread thread = parallel::Thread::start([this] { run(); }, kStackBytes);
    if (!thread.started()) break;
    threads_.push_back(std::move(thread));
  }
}

PagePrefault::~PagePrefault() {
  stop_.store(true, std::memory_order_relaxed);
  threads_.clear();
}

void PagePrefault::run() noexcept {
  for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < pieces_.size();
       i = next_.fetch_add(1, std::memory_order_relaxed)) {
    if (stop_.load(std::memory_order_relaxed)) return;
    // A kernel without MADV_POPULATE_WRITE refuses it: the filling thread then faults every page itself.
    if (::madvise(pieces_[i].data(), pieces_[i].size(), MADV_POPULATE_WRITE) != 0) return;
  }
}

}  // namespace tessel::graph::storage
