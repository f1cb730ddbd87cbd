#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "graph/features/temporal/peer_histogram.hpp"

// The peer-histogram set-up of each one-hop counting site of a statement, made the first time the site
// counts and kept for the rest of the statement, so that the rows of one COUNT subquery or pattern predicate
// look their slot up once.
namespace tessel::graph::languages::cypher::executor {

// A site's slot and the counting time after which its histogram is built.
struct PeerCountSetup {
  std::shared_ptr<features::temporal::PeerHistogramSlot> slot;
  std::uint64_t build_after_ns = 0;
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
