#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "graph/features/temporal/peer_histogram.hpp"
#include "graph/storage/peer_count_table.hpp"

// The per-node count set-up of each one-hop counting site of a statement (a peer histogram in memory, a count
// table on a disk graph), made the first time the site counts and kept for the rest of the statement, so that
// the rows of one COUNT subquery or pattern predicate look their slot up once.
namespace tessel::graph::languages::cypher::executor {

// A disk graph keeps no count tables, so a site's table is the statement's: the site counts its anchors one
// by one until they reach the number at which one pass over the type's relationships costs less, then builds
// the table once and reads every later anchor's count from it. Shared by the statement's threads.
class PeerCountTableSlot {
 public:
  explicit PeerCountTableSlot(std::uint64_t build_after_anchors) : build_after_anchors_(build_after_anchors) {}

  // None until built; once built, the table lives as long as the slot. Read without the lock: every row of
  // the site asks, from each of the statement's threads.
  const storage::PeerCountArray* table() const noexcept { return ready_.load(std::memory_order_acquire); }

  // Counts one more anchor of the site; true once the anchors reach the threshold.
  bool counted_enough() noexcept {
    return anchors_.fetch_add(1, std::memory_order_relaxed) + 1 >= build_after_anchors_;
  }

  // The table, built by `build` (which gives an expected shared table) unless another thread built it
  // first; the threads that ask meanwhile wait for it rather than make a second pass.
  template <typename Build>
  auto built(Build build) -> decltype(build()) {
    const std::lock_guard lock(mutex_);
    if (table_) return table_;
    auto made = build();
    if (made) {
      table_ = *made;
      ready_.store(table_.get(), std::memory_order_release);
    }
    return made;
  }

 private:
  const std::uint64_t build_after_anchors_;
  std::atomic<std::uint64_t> anchors_{0};
  std::mutex mutex_;
  std::shared_ptr<const storage::PeerCountArray> table_;
  std::atomic<const storage::PeerCountArray*> ready_{nullptr};
};

// A site's histogram slot and the counting time after which its histogram is built, or its disk count table.
struct PeerCountSetup {
  std::shared_ptr<features::temporal::PeerHistogramSlot> slot;
  std::uint64_t build_after_ns = 0;
  std::shared_ptr<PeerCountTableSlot> table;
};

class PeerCountSetups {
 public:
  // Sites beyond this many are set up on every count, with the same answer.
  static constexpr std::size_t kSites = 16;

  // The site's set-up, running `setup` (which gives none when the site counts without a histogram) on its
  // first count. A site is the pattern's element list and the end it is anchored at.
  template <typename Setup>
  std::optional<PeerCountSetup> find_or_run(const void* elements, bool anchored_at_last, Setup setup) {
    {
      const std::lock_guard lock(mutex_);
      for (const Site& site : sites_)
        if (site.elements == elements && site.anchored_at_last == anchored_at_last) return site.setup;
    }
    std::optional<PeerCountSetup> made = setup();
    const std::lock_guard lock(mutex_);
    for (const Site& site : sites_)
      if (site.elements == elements && site.anchored_at_last == anchored_at_last) return site.setup;
    if (sites_.size() < kSites) sites_.push_back(Site{elements, anchored_at_last, made});
    return made;
  }

 private:
  struct Site {
    const void* elements = nullptr;
    bool anchored_at_last = false;
    std::optional<PeerCountSetup> setup;
  };
  std::mutex mutex_;
  std::vector<Site> sites_;
};

}  // namespace tessel::graph::languages::cypher::executor
