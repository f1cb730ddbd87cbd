/*
 * Runs the same work for each row index either in order on the calling thread or on the query
 * pool, and reduces the outcome to one Status. On the pool, two channels carry failures: the
 * region state holds a deadline or cancel stop, while LowestFailure gathers what the rows' own
 * work reported.
 */
#include "graph/languages/cypher/executor/row_region.hpp"

#include <mutex>
#include <optional>
#include <string>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"
#include "graph/storage/backend_capabilities.hpp"

namespace tessel::graph::languages::cypher::executor {

namespace {

bool is_check_point(std::size_t index) { return (index & 0xFFF) == 0; }

// The failure of a row's own work with the lowest row index seen. Work failures do not stop the region's
// other rows through the region state: only the deadline and the cancel flag do.
class LowestFailure {
 public:
  void offer(std::size_t index, std::string text) {
    std::lock_guard lock(mutex_);
    // Workers finish in no fixed order, so a later offer wins only with a smaller index: after row
    // 70 fails, row 12 replaces it and row 90 is ignored.
    if (text_ && index_ <= index) return;
    index_ = index;
    text_ = std::move(text);
  }
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::move(text_);
  }

 private:
  std::mutex mutex_;
  std::size_t index_ = 0;
  std::optional<std::string> text_;
};

}  // namespace

bool permitted_rows_go_parallel(const CypherExecutor& ex, std::size_t rows, std::size_t min_rows) {
  return ex.parallel && rows >= min_rows && storage::storage_reads_in_parallel(graph_backend(*ex.graph));
}

Status run_row_region(const CypherExecutor& ex, std::size_t count, bool parallel,
                      const std::function<Status(std::size_t)>& work) {
  if (!parallel) {
    for (std::size_t i = 0; i < count; ++i) {
      if (auto ok = check_deadline_periodic(ex, i); !ok) return ok;
      if (auto ok = work(i); !ok) return ok;
    }
    return {};
  }
  parallel::RegionState state;
  state.deadline = ex.deadline.deadline;
  state.cancel_flag = ex.deadline.cancel_flag.get();
  LowestFailure failed;
  parallel::run_region_items(ex.query_pool, count, [&](std::size_t i) {
    // The guard runs for each row, but its flag is set only at rows 0, 4096, 8192 and so on.
    if (parallel::region_item_guard(state, is_check_point(i), kQueryTimedOutText)) return false;
    auto ok = work(i);
    if (!ok) failed.offer(i, std::move(ok.error()));
    return ok.has_value();
  });
  // The stop is tested before the row failures, so a timeout or cancel is reported even when some
  // row failed as well.
  if (state.stop.load(std::memory_order_acquire)) return fail(parallel::region_take_error(state));
  if (auto text = failed.take()) return fail(std::move(*text));
  return {};
}

}  // namespace tessel::graph::languages::cypher::executor
