#pragma once

#include <cstddef>
#include <functional>

// Runs the pieces of a region on the query pool: `count` items (or chunks) split by the pool's adaptive
// splitting, each final piece handled by one worker in list order. A body that answers false ends its
// piece and cancels the pieces not yet started; the others stop at their next item through the region's
// stop flag.
namespace tessel::graph::parallel {

void run_region_items(std::size_t count, const std::function<bool(std::size_t)>& item);

}  // namespace tessel::graph::parallel
