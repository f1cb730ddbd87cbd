#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "graph/languages/cypher/executor/aggregation/accumulator.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"

// RETURN or WITH with plain aggregates over a stream of rows that is never held: rows are grouped as they
// arrive, one accumulator per aggregate and group; a following ORDER BY ... LIMIT keeps only the best groups.
// Which steps stream is the planner's decision (`PlanStep::streaming_aggregate`); this runs it.
namespace tessel::graph::languages::cypher::executor::stream {

struct AggregateSpec {
  std::optional<Expression> argument;  // none for count(*)
  std::optional<std::string> entity_variable;
  bool distinct = false;
  aggregation::AggregateKind kind = aggregation::AggregateKind::CountStar;
  // For an aggregate inside an item computing over aggregates: the variable its value is read from there.
  std::optional<std::string> nested_variable;
};

// Whether the row binds an aggregate's counted variable as a node, relationship or path and holds no value
// under it: such a binding is never null, so count() of it needs no value. Read at the slot the last row held
// the name in, the node bindings first (what a count mostly counts); a row laid out otherwise is searched.
inline bool binds_counted_entity(const expression::LearntName& entity, const ResultRow& row) {
  return (entity.node(row) != nullptr || entity.edge(row) != nullptr || entity.path(row) != nullptr) &&
         entity.value(row) == nullptr;
}

// An item computing over its aggregates once the group is complete (see `arithmetic_over_aggregates`).
struct ComputedItem {
  std::size_t item = 0;
  Expression over_values;
};

// A step's streaming aggregation with the expressions it runs: the planner's shape filled from the steps.
struct StreamingAggregateRun {
  std::optional<std::uint64_t> group_limit_hint;
  std::vector<ReturnItem> items;
  bool distinct = false;
  std::vector<std::size_t> key_items;
  std::vector<std::size_t> aggregate_items;
  std::vector<AggregateSpec> aggregates;
  std::optional<std::vector<OrderItem>> order_items;
  std::uint64_t limit = 0;
  std::uint64_t consumed_clauses = 2;
  std::vector<ComputedItem> computed_items;
  std::optional<Predicate> where_clause;
  // The test the planner prepared for that WHERE, borrowed from the step; none when it runs as written.
  const WhereTest* prepared_where = nullptr;
  bool is_with = false;
  // A RETURN's HAVING: like a WITH's WHERE it keeps the groups that pass, reading the columns (and, as the
  // projection lets it, the items under their expression texts).
  std::optional<Predicate> having;
};

// The run of `shape` over the steps from the RETURN or WITH it was decided for onwards, or over a fused
// node-scan aggregate's RETURN. Steps that do not match the shape are a broken invariant of the plan.
Outcome<StreamingAggregateRun> streaming_aggregate_run(const StreamingAggregate& shape, std::span<const PlanStep> from);
Outcome<StreamingAggregateRun> streaming_aggregate_run(const StreamingAggregate& shape, const ProjectionParts& clause,
                                                      std::optional<std::uint64_t> group_limit);

// Binds the aggregate items of one complete group into `row`: each plain aggregate under its column, then each
// computed item, evaluated over `group_scope` (what the group's row binds, as its first row bound it) with its
// aggregates' values. `value_of(a)` gives the value of the a-th aggregate.
Status bind_aggregate_items(const CypherExecutor& ex, const StreamingAggregateRun& plan,
                            const std::vector<std::string>& columns, const ResultRow& group_scope, ResultRow& row,
                            const std::function<EvalResult(std::size_t)>& value_of);

// Keeps the groups' rows that pass the WITH's WHERE or the RETURN's HAVING (all without either).
Status keep_passing_groups(const CypherExecutor& ex, const StreamingAggregateRun& plan, std::vector<ResultRow>& rows);

// Pulls one row, the end (null) or the input's failure. The row is the source's own and stays valid until the
// next pull, so a source can reuse one row and the runner copies only what a new group keeps.
using RowSource = std::function<Outcome<const ResultRow*>()>;

struct StreamingAggregateOutput {
  ResultSet result;
  std::uint64_t clauses_done = 1;
};

Outcome<StreamingAggregateOutput> execute_streaming_aggregate(const CypherExecutor& ex, StreamingAggregateRun plan,
                                                              const RowSource& input);

}  // namespace tessel::graph::languages::cypher::executor::stream
