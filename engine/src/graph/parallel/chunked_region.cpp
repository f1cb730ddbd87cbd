#include "graph/parallel/chunked_region.hpp"

#include <algorithm>
#include <atomic>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/query_pool.hpp"
#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::parallel {
namespace {

// Runs claimed by each thread of a region run without a pool, as on the query pool.
constexpr std::size_t kRunsPerThread = 8;

// Set on the threads of a region run without a pool: a region inside one runs on its thread alone, so that
// nesting never multiplies the threads.
thread_local bool in_teamed_region = false;

// A region without a query pool runs on a team started for it, as wide as the available parallelism allows
// and the system grants; a team that got no helper leaves the whole region to the calling thread. (The
// data-parallel library's own pool is not used: when one of its workers cannot start another, it ends the
// process.)
void run_on_team(std::size_t count, const std::function<bool(std::size_t)>& item) {
  if (in_teamed_region) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!item(i)) return;
    }
    return;
  }
  const std::size_t threads = std::min<std::size_t>(available_parallelism(), count);
  WorkerTeam team(static_cast<unsigned>(threads - 1));
  const std::size_t runs_wanted = (team.helpers() + 1) * kRunsPerThread;
  const std::size_t run_length = std::max<std::size_t>(1, (count + runs_wanted - 1) / runs_wanted);
  std::atomic<std::size_t> next_run{0};
  std::atomic<bool> stopped{false};
  const std::function<void()> take_runs = [&] {
    in_teamed_region = true;
    struct Leave {
      ~Leave() { in_teamed_region = false; }
    } leave;
    for (std::size_t begin = next_run.fetch_add(1) * run_length; begin < count;
         begin = next_run.fetch_add(1) * run_length) {
      const std::size_t end = std::min(count, begin + run_length);
      for (std::size_t i = begin; i < end; ++i) {
        if (stopped.load(std::memory_order_acquire)) return;
        if (!item(i)) {
          stopped.store(true, std::memory_order_release);
          return;
        }
      }
    }
  };
  team.run(take_runs, take_runs);
}

}  // namespace

void run_region_items(QueryPool* pool, std::size_t count, const std::function<bool(std::size_t)>& item) {
  if (count == 0) return;
  if (pool != nullptr && pool->available()) {
    pool->run_items(count, item);
    return;
  }
  run_on_team(count, item);
}

std::size_t region_width(QueryPool* pool) {
  if (pool != nullptr) {
    if (const auto width = pool->width()) return *width;
  }
  return in_teamed_region ? 1 : available_parallelism();
}

}  // namespace tessel::graph::parallel
