/*
 * Thin glue between the algorithms and the parallel region, plus a shared stop flag that spares
 * workers a fresh limits test once one of them has found the limits reached.
 */
#include "graph/algorithms/parallel_pass.hpp"

#include "graph/parallel/chunked_region.hpp"

namespace tessel::graph::algorithms {

bool PassAbort::stop_here() noexcept {
  if (raised()) return true;
  if (!limits_->reached()) return false;
  // Nothing lowers the flag again, so a PassAbort serves one pass.
  raised_.store(true, std::memory_order_release);
  return true;
}

bool runs_in_parallel(const AlgorithmScope& scope, std::size_t work) noexcept { return work >= scope.parallel_from; }

std::size_t pass_width(const AlgorithmScope& scope) { return parallel::region_width(scope.pool); }

void run_pass(const AlgorithmScope& scope, std::size_t count, const std::function<bool(std::size_t)>& piece) {
  parallel::run_region_items(scope.pool, count, piece);
}

}  // namespace tessel::graph::algorithms
