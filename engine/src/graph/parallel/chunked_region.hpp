#pragma once

#include <cstddef>
#include <functional>

// Runs the pieces of a region: `count` items (or chunks), each final piece handled by one worker in list
// order. A body that answers false ends its piece and cancels the pieces not yet started; the others stop at
// their next item through the region's stop flag. With a query pool that is available the pieces run on its
// workers; without one they run on a team of threads started for the region (as many as the available
// parallelism and the system allow, the calling thread among them), in runs of consecutive items.
namespace tessel::graph::parallel {

class QueryPool;

void run_region_items(QueryPool* pool, std::size_t count, const std::function<bool(std::size_t)>& item);

// The number of workers a region run by run_region_items(pool, ...) spreads over.
std::size_t region_width(QueryPool* pool);

}  // namespace tessel::graph::parallel
