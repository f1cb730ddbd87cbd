#include "graph/parallel/chunked_region.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "graph/parallel/query_pool.hpp"

namespace tessel::graph::parallel {

void run_region_items(QueryPool* pool, std::size_t count, const std::function<bool(std::size_t)>& item) {
  if (count == 0) return;
  if (pool != nullptr && pool->available()) {
    pool->run_items(count, item);
    return;
  }
  tbb::task_group_context context;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, count, 1),
      [&](const tbb::blocked_range<std::size_t>& piece) {
        for (std::size_t i = piece.begin(); i != piece.end(); ++i) {
          if (!item(i)) {
            context.cancel_group_execution();
            return;
          }
        }
      },
      tbb::auto_partitioner(), context);
}

std::size_t region_width(QueryPool* pool) {
  if (pool != nullptr) {
    if (const auto width = pool->width()) return *width;
  }
  const int width = tbb::this_task_arena::max_concurrency();
  return width > 0 ? static_cast<std::size_t>(width) : 1;
}

}  // namespace tessel::graph::parallel
