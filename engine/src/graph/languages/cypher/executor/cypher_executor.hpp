#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/eval_result.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace tessel::graph::languages::cypher::executor {

namespace expression {
struct ScalarFunctionTable;
class IdentityTracker;
}

// The statement's optional deadline on the monotonic clock and its optional shared cancel flag.
struct QueryDeadline {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::shared_ptr<const std::atomic<std::uint8_t>> cancel_flag;
};

// The statement's work budget: the optional ceiling and the counter every worker thread charges.
struct WorkBudget {
  std::optional<std::uint64_t> max_work_units;
  std::shared_ptr<std::atomic<std::uint64_t>> used = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// The context every evaluation of one statement reads. The graph is borrowed for the statement's length;
// it may be absent for statements that touch no graph (constant folding, tests of pure expressions).
struct CypherExecutor {
  const dir_graph::DirGraph* graph = nullptr;
  const param::QueryParams* params = nullptr;
  const expression::ScalarFunctionTable* functions = nullptr;
  WorkBudget budget;
  QueryDeadline deadline;
  // Off unless the caller granted the statement the parallel permission.
  bool parallel = false;
  // Present only for statements that write: it tells a bound relationship from a later one in its slot.
  const expression::IdentityTracker* identity_tracker = nullptr;
};

inline constexpr std::string_view kQueryTimedOutText =
    "Query timed out. Hints: anchor the query with MATCH (n {id: ...}) or a pattern property matching an indexed "
    "column (e.g. MATCH (n {label: 'X'})). To allow a longer run, raise this call's deadline \u2014 timeout_ms=N in "
    "Python and in the MCP cypher_query tool, --timeout-ms N on the CLI, or kg.set_default_timeout(ms) for every "
    "later Python query on that graph; 0 means no deadline.";
inline constexpr std::string_view kQueryCancelledText = "Query cancelled";

// The deadline, then the cancel flag, tested now.
Status check_deadline_now(const QueryDeadline& deadline);

// The test long loops make with their running step counter: real work only on steps 0, 4096, 8192, ...
inline Status check_deadline_periodic(const CypherExecutor& ex, std::uint64_t step) {
  if ((step & 0xFFF) != 0) return {};
  return check_deadline_now(ex.deadline);
}

// Adds `units` collection items to the statement's shared counter; fails past the budget, or past the safety
// ceiling of 10,000,000 when no budget is set.
Status charge_work_units(const WorkBudget& budget, std::uint64_t units, std::string_view operation);

// The same rule for a count about to be materialised: `current` + `added` against the budget or the ceiling.
Status check_row_budget(const WorkBudget& budget, std::uint64_t current, std::uint64_t added,
                        std::string_view unit_word, std::string_view operation);

}  // namespace tessel::graph::languages::cypher::executor
