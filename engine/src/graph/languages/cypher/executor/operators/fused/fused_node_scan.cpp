#include "graph/languages/cypher/executor/operators/fused/fused_node_scan.hpp"

#include "graph/languages/cypher/executor/operators/fused/fused_aggregate.hpp"

#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <algorithm>
#include <span>

#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/operators/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/row_region.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_scan_aggregate_region.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"
#include "graph/parallel/chunked_region.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// Candidates from which the scan aggregate runs in chunks on the query pool.
constexpr std::size_t kParallelScanAggregateNodes = 20'000;

// The chunked road groups by properties of the scanned node only, so each group's row binds that node as the
// streaming aggregation binds it: the group's first node.
bool chunks_can_group(const executor::stream::StreamingAggregateRun& plan, const NodePattern& node) {
  if (plan.distinct || !node.variable) return false;
  return std::all_of(plan.key_items.begin(), plan.key_items.end(), [&](std::size_t at) {
    const auto* property = plan.items[at].expression.as<expr::PropertyAccess>();
    return property != nullptr && property->variable == *node.variable;
  });
}

// The groups of the chunks merged into rows, or none when a sum met numbers whose float total depends on
// the order of addition (the caller then makes one pass in node order).
Outcome<std::optional<ResultSet>> chunked_scan_aggregate(const executor::CypherExecutor& ex, const NodePattern& node,
                                                         executor::expression::StepWhere predicate,
                                                         const executor::stream::StreamingAggregateRun& plan,
                                                         std::span<const NodeIndex> candidates) {
  ScanAggregateDescription scan{&ex, &node, predicate, {}, plan.aggregates};
  for (const std::size_t at : plan.key_items)
    scan.keys.push_back(executor::expression::fold_constants(ex, plan.items[at].expression));
  for (executor::stream::AggregateSpec& spec : scan.aggregates)
    if (spec.argument) spec.argument = executor::expression::fold_constants(ex, *spec.argument);
  // About four chunks per worker even out chunks of uneven cost.
  const std::size_t workers = parallel::region_width(ex.query_pool);
  const std::size_t chunk_size = std::max<std::size_t>(1, (candidates.size() + 4 * workers - 1) / std::max<std::size_t>(1, 4 * workers));
  parallel::RegionState region;
  region.deadline = ex.deadline.deadline;
  region.cancel_flag = ex.deadline.cancel_flag.get();
  auto partials = fused_scan_aggregate_region(candidates, chunk_size, scan, region);
  if (!partials) return executor::fail(std::move(partials.error()));
  const std::size_t aggregates = scan.aggregates.size();
  ScanPartial merged = merge_scan_partials(std::move(*partials), aggregates);
  if (merged.order_sensitive) return std::optional<ResultSet>();

  ResultSet out;
  for (const ReturnItem& item : plan.items) out.columns.push_back(return_item_column_name(item));
  if (merged.group_keys.empty() && plan.key_items.empty()) {
    // No node passed and nothing to group by: one row of the aggregates over no rows.
    merged.group_keys.emplace_back();
    merged.first_nodes.push_back(0);
    merged.accumulators.resize(aggregates);
  }
  out.rows.reserve(merged.group_keys.size());
  for (std::size_t g = 0; g < merged.group_keys.size(); ++g) {
    if (auto ok = executor::check_deadline_periodic(ex, g); !ok) return executor::fail(std::move(ok.error()));
    ResultRow row;
    if (!plan.key_items.empty()) row.bind_node(*node.variable, merged.first_nodes[g]);
    const ResultRow scope = plan.computed_items.empty() ? ResultRow{} : row;
    for (std::size_t k = 0; k < plan.key_items.size(); ++k)
      row.bind_value(out.columns[plan.key_items[k]], std::get<datatypes::Value>(merged.group_keys[g][k].v));
    auto bound = executor::stream::bind_aggregate_items(ex, plan, out.columns, scope, row, [&](std::size_t a) {
      return executor::aggregation::accumulator_finish_distinct(merged.accumulators[g * aggregates + a],
                                                                plan.aggregates[a].distinct, plan.aggregates[a].kind);
    });
    if (!bound) return executor::fail(std::move(bound.error()));
    out.rows.push_back(std::move(row));
  }
  if (auto kept = executor::stream::keep_passing_groups(ex, plan, out.rows); !kept)
    return executor::fail(std::move(kept.error()));
  return std::optional<ResultSet>(std::move(out));
}

}  // namespace

Outcome<ResultSet> execute_fused_node_scan_aggregate(const executor::CypherExecutor& ex,
                                                     const fused::NodeScanAggregate& clause,
                                                     std::span<const PlacedCondition> moved,
                                                     std::optional<std::uint64_t> group_limit,
                                                     const StreamingAggregate* streaming,
                                                     const WhereTest* prepared_filter) {
  const NodePattern* node = scanned_node_pattern(*clause.match);
  if (node == nullptr) return executor::fail("FusedNodeScanAggregate: expected node pattern");
  auto candidates = fused_scan_candidates(ex, *node, moved, "fused node-scan aggregate");
  if (!candidates) return executor::fail(std::move(candidates.error()));
  const executor::expression::StepWhere predicate =
      clause.where_predicate ? executor::expression::StepWhere(**clause.where_predicate, prepared_filter)
                             : executor::expression::StepWhere();

  std::optional<executor::stream::StreamingAggregateRun> plan;
  if (streaming != nullptr) {
    auto run = executor::stream::streaming_aggregate_run(*streaming, *clause.projection, group_limit);
    if (!run) return executor::fail(std::move(run.error()));
    plan = std::move(*run);
  }
  if (plan && chunks_can_group(*plan, *node) &&
      executor::permitted_rows_go_parallel(ex, candidates->size(), kParallelScanAggregateNodes)) {
    auto chunked = chunked_scan_aggregate(ex, *node, predicate, *plan, *candidates);
    if (!chunked) return executor::fail(std::move(chunked.error()));
    if (*chunked) return std::move(**chunked);
  }
  // The running aggregates and the rows kept for the RETURN hold owned values: every pull, on this
  // thread, is a release point. The chunks on the query pool above have none.
  NodeScanSource source(ex, *node, predicate, std::move(*candidates), ex.record_release);
  if (plan) {
    const executor::stream::RowSource pull = [&source]() { return source.next(); };
    auto output = executor::stream::execute_streaming_aggregate(ex, std::move(*plan), pull);
    if (!output) return executor::fail(std::move(output.error()));
    return std::move(output->result);
  }
  // A RETURN the streaming aggregation does not take (HAVING, DISTINCT) is projected over the passing rows.
  ResultSet passing;
  for (;;) {
    auto row = source.next();
    if (!row) return executor::fail(std::move(row.error()));
    if (*row == nullptr) break;
    passing.rows.push_back(**row);
  }
  return executor::projection::execute_return(ex, *clause.projection, group_limit, std::move(passing), {});
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

void run_fused(const NodeScanAggregate& step, FusedStepRun& run) {
  if (statement::refused_by_aggregate_budget(run, "fused node-scan aggregate")) return;
  run.output = statement::execute_fused_node_scan_aggregate(run.ex, step,
                                                            pattern_hints_of(run.step.match_hints, 0).conditions_of(0),
                                                            run.step.group_limit,
                                                            run.step.streaming_aggregate.get(),
                                                            run.step.prepared_where(WhereSlot::Filter));
}

}  // namespace tessel::graph::languages::cypher::fused
