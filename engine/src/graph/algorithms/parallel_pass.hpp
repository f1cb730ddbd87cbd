#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "graph/algorithms/algorithm_scope.hpp"

// The data-parallel passes of the centralities: the pieces of a pass run on the scope's worker pool and share
// one abort flag, so that the first worker to find the statement's limits reached stops the others at their
// next check point and the pass as a whole reports that it did not finish.
namespace tessel::graph::algorithms {

class PassAbort {
 public:
  explicit PassAbort(const RunLimits& limits) noexcept : limits_(&limits) {}
  PassAbort(const PassAbort&) = delete;
  PassAbort& operator=(const PassAbort&) = delete;

  // A check point: true when this worker finds the limits reached (raising the flag) or the flag already up.
  bool stop_here() noexcept;
  // Whether some worker raised the flag; cheap enough to ask before every unit of work.
  bool raised() const noexcept { return raised_.load(std::memory_order_acquire); }

 private:
  const RunLimits* limits_;
  std::atomic<bool> raised_{false};
};

// Whether a pass over `work` items (nodes or sources) runs on the workers rather than the calling thread.
bool runs_in_parallel(const AlgorithmScope& scope, std::size_t work) noexcept;

// The number of workers a pass spreads over (1 when it would run on the calling thread alone).
std::size_t pass_width(const AlgorithmScope& scope);

// Runs piece(i) for every i below `count` on the scope's pool (or on threads started for the pass when there
// is none) and returns when all are done; a piece that answers false stops the pieces not yet started. When
// the pass's PassAbort is raised afterwards, the pieces' results are incomplete and must be discarded.
void run_pass(const AlgorithmScope& scope, std::size_t count, const std::function<bool(std::size_t)>& piece);

}  // namespace tessel::graph::algorithms
