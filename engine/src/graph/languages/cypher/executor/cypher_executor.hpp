#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/budget_defaults.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/node_geometry_cache.hpp"
#include "graph/languages/cypher/executor/parsed_geometry_cache.hpp"
#include "graph/languages/cypher/executor/peer_count_setups.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/executor/retrieval_diagnostics.hpp"
#include "graph/languages/cypher/executor/statement_clock.hpp"
#include "graph/languages/cypher/executor/statement_valid_time.hpp"
#include "graph/languages/cypher/executor/statement_warnings.hpp"
#include "graph/languages/cypher/executor/validity_resolution_cache.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::parallel {
class QueryPool;
}

namespace tessel::graph::dir_graph {
class DirGraph;
class DuplicateIdCollector;
}

namespace tessel::graph::languages::cypher::executor {

class RowPatterns;
class RecordRelease;
// The retrieval functions' statistics and query vectors, prepared once per statement (retrieval_cache.hpp).
struct RetrievalCache;
std::shared_ptr<RetrievalCache> make_retrieval_cache();

namespace expression {
struct ScalarFunctionTable;
class IdentityTracker;
class StatementPatterns;
}

// The statement's optional deadline on the monotonic clock and its optional shared cancel flag, and the units of
// work that loops too short to read the clock themselves left behind (see `DeadlineSteps`), shared by the
// copies a statement makes of its executor.
struct QueryDeadline {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::shared_ptr<const std::atomic<std::uint8_t>> cancel_flag;
  std::shared_ptr<std::atomic<std::uint64_t>> unread_units = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// The statement's work budget: the optional ceiling and the counter every worker thread charges, and the
// bound on the estimated bytes of each materialised structure.
struct WorkBudget {
  std::optional<std::uint64_t> max_work_units;
  std::shared_ptr<std::atomic<std::uint64_t>> used = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::uint64_t max_materialised_bytes = kDefaultMaterialisedBytes;
};

// What an executor holds for its statement and shares with the copies it makes, in one block: a statement
// that runs in a few microseconds paid an allocation and a release for each of these parts. The executor
// points at each part on its own, so a part may still be replaced or dropped alone.
struct StatementState {
  std::atomic<std::uint64_t> unread_units{0};
  std::atomic<std::uint64_t> used{0};
  StatementClock clock;
  ParsedGeometryCache geometry_cache;
  NodeGeometryCache node_geometry_cache;
  StatementValidTime valid_time;
  ValidityResolutionCache validity_cache;
  StatementWarnings warnings;
  RetrievalDiagnostics retrieval_diagnostics;
  PeerCountSetups peer_count_setups;
};

// The context every evaluation of one statement reads. The graph is borrowed for the statement's length;
// it may be absent for statements that touch no graph (constant folding, tests of pure expressions).
struct CypherExecutor {
  // Owns the parts below that point into it; declared first, so it is made before them.
  std::shared_ptr<StatementState> statement_state = std::make_shared<StatementState>();
  const dir_graph::DirGraph* graph = nullptr;
  const param::QueryParams* params = nullptr;
  const expression::ScalarFunctionTable* functions = nullptr;
  WorkBudget budget{.max_work_units = std::nullopt,
                    .used = part(&StatementState::used),
                    .max_materialised_bytes = kDefaultMaterialisedBytes};
  QueryDeadline deadline{
      .deadline = std::nullopt, .cancel_flag = nullptr, .unread_units = part(&StatementState::unread_units)};
  // Off unless the caller granted the statement the parallel permission.
  bool parallel = false;
  // The engine's pool for the statement's parallel regions; none runs them on the library's default pool.
  parallel::QueryPool* query_pool = nullptr;
  // The regular expressions the statement uses, in front of the engine's cache; shared by the copies. None
  // (constant folding, tests of pure expressions) compiles each pattern for its one use.
  std::shared_ptr<expression::StatementPatterns> patterns;
  // Present only for statements that write: it tells a bound relationship from a later one in its slot.
  const expression::IdentityTracker* identity_tracker = nullptr;
  // The pattern matcher lent by the statement layer to pattern predicates and subqueries; none refuses them.
  const RowPatterns* row_patterns = nullptr;
  // Shared by the copies a statement makes of its executor, so that subqueries read the same instant.
  std::shared_ptr<const StatementClock> clock = part(&StatementState::clock);
  std::shared_ptr<ParsedGeometryCache> geometry_cache = part(&StatementState::geometry_cache);
  // The spatial data of the nodes the statement has resolved; shared by the copies. None resolves every node
  // on every use: statements that write run without it.
  std::shared_ptr<NodeGeometryCache> node_geometry_cache = part(&StatementState::node_geometry_cache);
  // The statement's valid-time filter and instant, installed before the first clause; shared by the copies.
  std::shared_ptr<StatementValidTime> valid_time = part(&StatementState::valid_time);
  // The field resolutions of valid_at() and valid_during(), kept for the statement; shared by the copies.
  std::shared_ptr<ValidityResolutionCache> validity_cache = part(&StatementState::validity_cache);
  // What the statement warns about while it runs; shared by the copies, read into a successful result.
  std::shared_ptr<const StatementWarnings> warnings = part(&StatementState::warnings);
  // The statement driver's collector of duplicate-id warnings, which the id index builds the statement causes
  // warn into (from the query pool's threads too); none: they go to standard error.
  dir_graph::DuplicateIdCollector* duplicate_ids = nullptr;
  // The read statement's release points for the records of a disk graph (record_release.hpp); none keeps
  // every record the statement read until it ends (writes, tests of pure expressions).
  const RecordRelease* record_release = nullptr;
  // How each vector retrieval of the statement was answered; shared by the copies, read into a successful result.
  std::shared_ptr<const RetrievalDiagnostics> retrieval_diagnostics = part(&StatementState::retrieval_diagnostics);
  // What text_bm25() and vector_score() prepared for the statement; shared by the copies.
  std::shared_ptr<RetrievalCache> retrieval_cache = make_retrieval_cache();
  // The peer-histogram slots of the statement's one-hop counting sites; shared by the copies.
  std::shared_ptr<PeerCountSetups> peer_count_setups = part(&StatementState::peer_count_setups);

 private:
  // A part of the statement's block, sharing the block's ownership.
  template <typename T>
  std::shared_ptr<T> part(T StatementState::*member) const {
    return std::shared_ptr<T>(statement_state, &(*statement_state.*member));
  }
};

inline constexpr std::string_view kQueryTimedOutText =
    "Query timed out. Hints: anchor the query with MATCH (n {id: ...}) or a pattern property matching an indexed "
    "column (e.g. MATCH (n {label: 'X'})). To allow a longer run, raise this call's deadline \u2014 timeout_ms=N in "
    "the MCP cypher_query tool (0 means no deadline) or --timeout SECONDS on the command line.";
inline constexpr std::string_view kQueryCancelledText = "Query cancelled";

// The deadline, then the cancel flag, tested now.
Status check_deadline_now(const QueryDeadline& deadline);

// The test long loops make with their running step counter: real work only on steps 0, 4096, 8192, ...
inline Status check_deadline_periodic(const CypherExecutor& ex, std::uint64_t step) {
  if ((step & 0xFFF) != 0) return {};
  return check_deadline_now(ex.deadline);
}

// The deadline test of a loop whose items differ widely in cost (list comprehensions, reduce, list building):
// each item adds its weight, 1 for a plain item and more for a long string or list made for it, and the clock
// is read once 4,096 units have gathered since the last reading. An item that built a large value is followed
// by a reading, however few items came before it. A loop that ends before its own units reach a reading
// leaves them to the statement, so that loops nested inside the items of others (a reduce over a short list
// inside a reduce over another) add up to readings however short each of them is.
class DeadlineSteps {
 public:
  explicit DeadlineSteps(const QueryDeadline& deadline) : deadline_(deadline) {}
  DeadlineSteps(const DeadlineSteps&) = delete;
  DeadlineSteps& operator=(const DeadlineSteps&) = delete;
  ~DeadlineSteps() {
    if (pending_ != 0) deadline_.unread_units->fetch_add(pending_, std::memory_order_relaxed);
  }
  Status step(std::uint64_t weight = 1) {
    pending_ += weight;
    if (pending_ < kUnitsBetweenReadings &&
        pending_ + deadline_.unread_units->load(std::memory_order_relaxed) < kUnitsBetweenReadings)
      return {};
    pending_ = 0;
    deadline_.unread_units->store(0, std::memory_order_relaxed);
    return check_deadline_now(deadline_);
  }

 private:
  static constexpr std::uint64_t kUnitsBetweenReadings = 4096;
  const QueryDeadline& deadline_;
  std::uint64_t pending_ = 0;
};

// The weight of a value for `DeadlineSteps`: 1, plus its length for a list and a unit per 64 bytes of a string.
std::uint64_t deadline_weight(const Value& v);

// Adds `units` collection items to the statement's shared counter; fails past the budget, or past the safety
// ceiling of 10,000,000 when no budget is set.
Status charge_work_units(const WorkBudget& budget, std::uint64_t units, std::string_view operation);

// The same rule for a count about to be materialised: `current` + `added` against the budget or the ceiling.
Status check_row_budget(const WorkBudget& budget, std::uint64_t current, std::uint64_t added,
                        std::string_view unit_word, std::string_view operation);

// A scan of `units` items checked before it starts, so an over-budget statement fails without doing the work; with
// no budget set, the scan is not limited here.
Status check_scan_within_budget(const WorkBudget& budget, std::uint64_t units, std::string_view operation);

// Holds the estimated bytes of one structure being materialised against the budget's byte bound.
Status check_materialised_bytes(const WorkBudget& budget, std::uint64_t bytes, std::string_view operation);

// Estimates of the heap a value or a row holds, allocator overhead included: what the byte bound counts. They
// walk nested lists without recursion, so a deeply nested value cannot exhaust the stack.
std::uint64_t estimated_value_bytes(const Value& v);
std::uint64_t estimated_row_bytes(const ResultRow& row);
// The estimate of a whole row set, from an even sample of at most 64 rows scaled to the set's length.
std::uint64_t estimated_rows_bytes(const std::vector<ResultRow>& rows);

}  // namespace tessel::graph::languages::cypher::executor
