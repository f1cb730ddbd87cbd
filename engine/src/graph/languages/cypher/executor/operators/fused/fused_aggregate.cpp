#include "graph/languages/cypher/executor/operators/fused/fused_aggregate.hpp"

#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <algorithm>
#include <numeric>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/executor/operators/fused/counted_runs.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_anchor_counts.hpp"
#include "graph/languages/cypher/executor/operators/fused/keyed_top_groups.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_property_reader.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;
using executor::Status;

namespace {

struct ItemSplit {
  std::vector<std::size_t> keys;
  std::vector<std::size_t> aggregates;
  std::vector<std::string> columns;
};

ItemSplit split_items(const std::vector<ReturnItem>& items) {
  ItemSplit split;
  for (std::size_t i = 0; i < items.size(); ++i) {
    split.columns.push_back(return_item_column_name(items[i]));
    (contains_aggregate(items[i].expression) ? split.aggregates : split.keys).push_back(i);
  }
  return split;
}

const NodePattern* node_element(const Pattern& pattern, std::size_t position) {
  return position < pattern.elements.size() ? std::get_if<NodePattern>(&pattern.elements[position].v) : nullptr;
}

// The pattern as the count runs it, the planner's turned copy when the count runs from the last node, with
// its relationship filters (borrowed from the step) and the far node's variable.
struct OrientedPattern {
  Pattern pattern;
  PatternHints hints;
  std::optional<std::string> far;
};

// The planner decides where the count runs from; an operator handed a step it did not decide, or whose
// pattern does not start at the decided node, refuses it rather than count from elsewhere.
Outcome<OrientedPattern> oriented_at(const Pattern& pattern, const MatchHints& hints,
                                     const std::optional<CountedEnd>& end, std::string_view clause_name) {
  if (!end) return executor::fail("internal error: " + std::string(clause_name) + " has no counted end");
  OrientedPattern out{end->reversed_pattern ? **end->reversed_pattern : pattern, pattern_hints_of(hints, 0),
                      std::nullopt};
  if (end->reversed_pattern) out.hints = PatternHints{{}, {}, end->reversed_filters, {}};
  const NodePattern* anchor = node_element(out.pattern, 0);
  const NodePattern* far = node_element(out.pattern, out.pattern.elements.size() - 1);
  if (anchor == nullptr || far == nullptr || anchor->variable != end->variable)
    return executor::fail("internal error: " + std::string(clause_name) + " does not count from its group node");
  out.far = far->variable;
  return out;
}

// (group node, count) for every candidate with at least one match, in candidate order.
struct NodeCounts {
  std::vector<NodeIndex> nodes;
  std::vector<std::uint64_t> counts;
};

// The group nodes are the matches of the group element alone, in node order, as the MATCH would start from
// them. When every candidate of the source passes (a bare label, no row filter), the label's stored list is
// counted as it stands: the candidates are neither tested nor copied first, and with a count table nothing is
// copied at all.
Outcome<CountedRuns> count_candidates(const executor::CypherExecutor& ex, const OrientedPattern& oriented,
                                     const std::string& group, bool distinct) {
  const NodePattern& group_node = *node_element(oriented.pattern, 0);
  const ResultRow empty;
  pattern::PatternMatcher m = pattern::matcher_for_row(ex, empty, "fused MATCH aggregate");
  // The clause opens the statement, and the candidates it gathers are node numbers.
  m.release = ex.record_release;
  auto cursor = pattern::open_candidates(m, group_node, oriented.hints.conditions_of(0));
  if (!cursor) return executor::fail(std::move(cursor.error()));
  // `owned` backs the runs that are not the graph's own lists; moving it keeps its buffer where the runs
  // point.
  std::vector<NodeIndex> owned;
  std::vector<std::span<const NodeIndex>> runs;
  if (pattern::cursor_passes_every_candidate(m, *cursor)) {
    runs = std::move(cursor->runs);
    owned = std::move(cursor->owned);
  } else {
    auto found = pattern::matching_cursor_nodes(m, group_node, *cursor);
    if (!found) return executor::fail(std::move(found.error()));
    owned = std::move(*found);
    runs.emplace_back(owned);
  }
  std::size_t candidates = 0;
  for (const std::span<const NodeIndex> run : runs) candidates += run.size();
  auto counter = AnchorCounter::open(ex, oriented.pattern, oriented.hints, group, oriented.far, distinct, candidates);
  if (!counter) return executor::fail(std::move(counter.error()));
  if (counter->table()) return CountedRuns::from_table(std::move(runs), std::move(owned), counter->table());
  NodeCounts out;
  out.nodes.reserve(candidates);
  out.counts.reserve(candidates);
  for (const std::span<const NodeIndex> run : runs) {
    if (auto ok = counter->append_nonzero(run, out.nodes, out.counts); !ok) return executor::fail(std::move(ok.error()));
  }
  return CountedRuns::from_counts(std::move(out.nodes), std::move(out.counts));
}

// Every counted node with its count, in position order.
Outcome<NodeCounts> listed_counts(const executor::CypherExecutor& ex, const CountedRuns& runs) {
  NodeCounts out;
  auto ran = run_position_pieces(ex, runs.positions(), 1, [&](std::size_t, std::size_t begin, std::size_t end) {
    runs.visit(begin, end, [&](std::size_t, NodeIndex node, std::uint64_t count) {
      out.nodes.push_back(node);
      out.counts.push_back(count);
    });
  });
  if (!ran) return executor::fail(std::move(ran.error()));
  return out;
}

Value count_cell(std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); }

// The positions of the groups to emit, in emitting order. A full cut keeps the best `limit` groups ordered by
// count, ties in group order, as a stable sort of the groups would; a candidate cut keeps, in group order,
// every group that could still reach the first `limit` places of a later sort.
std::vector<std::size_t> emitted_groups(const std::vector<std::uint64_t>& counts,
                                        const std::optional<AggregateOrder>& top_k,
                                        const std::optional<AggregateOrder>& candidate_emit) {
  std::vector<std::size_t> order(counts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (top_k) {
    const auto better = [&](std::size_t a, std::size_t b) {
      if (counts[a] != counts[b]) return top_k->descending ? counts[a] > counts[b] : counts[a] < counts[b];
      return a < b;
    };
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(top_k->limit, order.size()));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(), better);
    order.resize(kept);
    return order;
  }
  if (!candidate_emit || candidate_emit->limit == 0 || candidate_emit->limit > counts.size()) return order;
  std::vector<std::uint64_t> sorted = counts;
  const auto nth = sorted.begin() + static_cast<std::ptrdiff_t>(candidate_emit->limit - 1);
  if (candidate_emit->descending) std::nth_element(sorted.begin(), nth, sorted.end(), std::greater<>());
  else std::nth_element(sorted.begin(), nth, sorted.end());
  const std::uint64_t threshold = *nth;
  std::erase_if(order, [&](std::size_t g) {
    return candidate_emit->descending ? counts[g] < threshold : counts[g] > threshold;
  });
  return order;
}

// The node groups to emit, in emitting order: the best `top_k` ranked over the pieces of the runs, or every
// counted node narrowed by a candidate cut.
Outcome<std::vector<CountedNode>> emitted_nodes(const executor::CypherExecutor& ex, const CountedRuns& runs,
                                                const std::optional<AggregateOrder>& top_k,
                                                const std::optional<AggregateOrder>& candidate_emit) {
  if (top_k) return best_counted_nodes(ex, runs, top_k->limit, top_k->descending);
  auto listed = listed_counts(ex, runs);
  if (!listed) return executor::fail(std::move(listed.error()));
  std::vector<CountedNode> out;
  for (const std::size_t g : emitted_groups(listed->counts, std::nullopt, candidate_emit))
    out.push_back({g, listed->nodes[g], listed->counts[g]});
  return out;
}

// Rows of node groups: the group variable bound to the node, key items evaluated against that binding.
// Past a WITH (`ends_scope`) a row holds the items alone, a grouping item naming the group node also binding
// that node under the item's name; past a RETURN it keeps the group node under its variable, which an ORDER BY
// after it reads.
Outcome<ResultSet> node_group_rows(const executor::CypherExecutor& ex, const std::vector<ReturnItem>& items,
                                   const ItemSplit& split, const std::string& group,
                                   std::span<const CountedNode> emitted, bool ends_scope) {
  ResultSet out;
  out.columns = split.columns;
  out.rows.reserve(emitted.size());
  for (std::size_t step = 0; step < emitted.size(); ++step) {
    if (auto ok = executor::check_deadline_periodic(ex, step); !ok) return executor::fail(std::move(ok.error()));
    // The rows made so far hold the group nodes' numbers and owned values alone.
    if (ex.record_release != nullptr) ex.record_release->at_release_point();
    const CountedNode& counted = emitted[step];
    ResultRow row;
    row.bind_node(group, counted.node);
    std::vector<Value> keys;
    for (const std::size_t at : split.keys) {
      auto v = executor::expression::evaluate_expression(ex, items[at].expression, row);
      if (!v) return executor::fail(std::move(v.error()));
      keys.push_back(std::move(*v));
    }
    if (ends_scope) {
      row = ResultRow{};
      for (const std::size_t at : split.keys)
        if (const auto* variable = items[at].expression.as<expr::Variable>(); variable && variable->name == group)
          row.bind_node(split.columns[at], counted.node);
    }
    for (std::size_t k = 0; k < split.keys.size(); ++k) row.bind_value(split.columns[split.keys[k]], std::move(keys[k]));
    for (const std::size_t at : split.aggregates) row.bind_value(split.columns[at], count_cell(counted.count));
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Property groups: nodes with equal key values merge, the first node standing for the group.
Outcome<ResultSet> property_group_rows(const executor::CypherExecutor& ex, const std::vector<ReturnItem>& items,
                                       const ItemSplit& split, const std::string& group, const CountedRuns& runs,
                                       const std::optional<AggregateOrder>& top_k,
                                       const std::optional<AggregateOrder>& candidate_emit) {
  // The best groups by descending count hold every group at or above the limit-th count, exactly counted
  // and in order of their first node, which is all a full cut or a candidate cut keeps.
  const std::optional<AggregateOrder>& cut = top_k ? top_k : candidate_emit;
  if (split.keys.size() == 1 && cut && cut->descending && cut->limit > 0) {
    auto best = best_groups_by_key(ex, items[split.keys[0]].expression.as<expr::PropertyAccess>()->property, runs,
                                   cut->limit);
    if (!best) return executor::fail(std::move(best.error()));
    ResultSet out;
    out.columns = split.columns;
    for (const std::size_t g : emitted_groups(best->counts, top_k, candidate_emit)) {
      ResultRow row;
      row.bind_node(group, best->representatives[g]);
      row.bind_value(split.columns[split.keys[0]], best->keys[g]);
      for (const std::size_t at : split.aggregates) row.bind_value(split.columns[at], count_cell(best->counts[g]));
      out.rows.push_back(std::move(row));
    }
    return out;
  }
  auto listed = listed_counts(ex, runs);
  if (!listed) return executor::fail(std::move(listed.error()));
  const NodeCounts& nodes = *listed;
  // Sized for the worst case up front: growing a table of value keys would rehash every key read so far, and
  // the groups point at their keys inside the table, which stay put only while it never grows.
  executor::aggregation::GroupIndex index;
  index.reserve(nodes.nodes.size());
  std::vector<NodeIndex> representatives;
  std::vector<std::uint64_t> counts;
  std::vector<const executor::aggregation::GroupKey*> keys;
  std::vector<NodePropertyReader> readers;
  for (const std::size_t at : split.keys)
    readers.emplace_back(*ex.graph, items[at].expression.as<expr::PropertyAccess>()->property);
  for (std::size_t i = 0; i < nodes.nodes.size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, i); !ok) return executor::fail(std::move(ok.error()));
    // The group keys are owned values, and each reader reads its node afresh.
    if (ex.record_release != nullptr) ex.record_release->at_release_point();
    executor::aggregation::GroupKey key;
    key.reserve(readers.size());
    for (NodePropertyReader& reader : readers) key.push_back({reader.read(nodes.nodes[i])});
    const auto [slot, inserted] = index.try_emplace(std::move(key), counts.size());
    if (inserted) {
      representatives.push_back(nodes.nodes[i]);
      counts.push_back(nodes.counts[i]);
      keys.push_back(&slot->first);
      continue;
    }
    if (__builtin_add_overflow(counts[slot->second], nodes.counts[i], &counts[slot->second]))
      return executor::fail("count overflow while merging property groups");
  }
  ResultSet out;
  out.columns = split.columns;
  for (const std::size_t g : emitted_groups(counts, top_k, candidate_emit)) {
    ResultRow row;
    row.bind_node(group, representatives[g]);
    for (std::size_t k = 0; k < split.keys.size(); ++k)
      row.bind_value(split.columns[split.keys[k]], std::get<Value>((*keys[g])[k].v));
    for (const std::size_t at : split.aggregates) row.bind_value(split.columns[at], count_cell(counts[g]));
    out.rows.push_back(std::move(row));
  }
  return out;
}

Outcome<ResultSet> count_only(const executor::CypherExecutor& ex, const Pattern& pattern, const MatchHints& hints,
                              const std::optional<CountedEnd>& end, const ItemSplit& split, bool distinct) {
  auto oriented = oriented_at(pattern, hints, end, "FusedMatchReturnAggregate");
  if (!oriented) return executor::fail(std::move(oriented.error()));
  auto counts = count_candidates(ex, *oriented, end->variable, distinct);
  if (!counts) return executor::fail(std::move(counts.error()));
  std::uint64_t total = 0;
  bool overflow = false;
  auto ran = run_position_pieces(ex, counts->positions(), 1, [&](std::size_t, std::size_t begin, std::size_t end) {
    counts->visit(begin, end, [&](std::size_t, NodeIndex, std::uint64_t n) {
      overflow = overflow || __builtin_add_overflow(total, n, &total) || total > static_cast<std::uint64_t>(INT64_MAX);
    });
  });
  if (!ran) return executor::fail(std::move(ran.error()));
  if (overflow) return executor::fail("count(*) overflow while executing fused pattern count");
  if (ex.budget.max_work_units && total > *ex.budget.max_work_units) {
    auto refused = executor::check_row_budget(ex.budget, total, 0, "work units", "fused pattern count");
    return executor::fail(std::move(refused.error()));
  }
  // Every aggregate column of a count-only RETURN holds the same total, as the grouping would give it.
  ResultSet out;
  out.columns = split.columns;
  ResultRow row;
  for (const std::size_t at : split.aggregates) row.bind_value(split.columns[at], count_cell(total));
  out.rows.push_back(std::move(row));
  return out;
}

}  // namespace

bool refused_by_aggregate_budget(FusedStepRun& run, std::string_view label) {
  const executor::CypherExecutor& ex = run.ex;
  const std::uint64_t nodes = storage::storage_node_count(graph_backend(*ex.graph));
  if (!ex.budget.max_work_units || nodes <= *ex.budget.max_work_units) return false;
  auto ok = executor::check_row_budget(ex.budget, nodes, 0, "work units", label);
  if (ok) return false;
  run.output = executor::fail(std::move(ok.error()));
  return true;
}

Outcome<ResultSet> execute_fused_match_return_aggregate(const executor::CypherExecutor& ex,
                                                        const fused::MatchReturnAggregate& clause,
                                                        const MatchHints& hints) {
  const Pattern& pattern = clause.match->patterns.front();
  const std::vector<ReturnItem>& items = clause.projection->items;
  const ItemSplit split = split_items(items);
  if (split.keys.empty()) return count_only(ex, pattern, hints, clause.counted_end, split, clause.distinct_count);
  auto oriented = oriented_at(pattern, hints, clause.counted_end, "FusedMatchReturnAggregate");
  if (!oriented) return executor::fail(std::move(oriented.error()));
  const std::string& group = clause.counted_end->variable;
  auto counts = count_candidates(ex, *oriented, group, clause.distinct_count);
  if (!counts) return executor::fail(std::move(counts.error()));
  const bool by_property = std::all_of(split.keys.begin(), split.keys.end(), [&](std::size_t at) {
    return items[at].expression.as<expr::PropertyAccess>() != nullptr;
  });
  if (by_property)
    return property_group_rows(ex, items, split, group, *counts, clause.top_k, clause.candidate_emit);
  auto emitted = emitted_nodes(ex, *counts, clause.top_k, clause.candidate_emit);
  if (!emitted) return executor::fail(std::move(emitted.error()));
  return node_group_rows(ex, items, split, group, *emitted, /*ends_scope=*/false);
}

Outcome<ResultSet> execute_fused_match_with_aggregate(const executor::CypherExecutor& ex,
                                                      const fused::MatchWithAggregate& clause,
                                                      const MatchHints& hints,
                                                      const WhereTest* prepared_with_where) {
  const Pattern& pattern = clause.match->patterns.front();
  const std::vector<ReturnItem>& items = clause.projection->items;
  const ItemSplit split = split_items(items);
  auto oriented = oriented_at(pattern, hints, clause.counted_end, "FusedMatchWithAggregate");
  if (!oriented) return executor::fail(std::move(oriented.error()));
  const std::string& group = clause.counted_end->variable;
  auto counts = count_candidates(ex, *oriented, group, clause.distinct_count);
  if (!counts) return executor::fail(std::move(counts.error()));
  std::optional<AggregateOrder> trim;
  if (clause.top_k) trim = AggregateOrder{0, clause.top_k->descending, clause.top_k->limit};
  auto emitted = emitted_nodes(ex, *counts, trim, std::nullopt);
  if (!emitted) return executor::fail(std::move(emitted.error()));
  auto rows = node_group_rows(ex, items, split, group, *emitted, /*ends_scope=*/true);
  if (!rows) return executor::fail(std::move(rows.error()));
  if (clause.projection->condition) {
    auto kept = executor::expression::execute_where(
        ex, executor::expression::StepWhere(*clause.projection->condition, prepared_with_where),
        std::move(rows->rows));
    if (!kept) return executor::fail(std::move(kept.error()));
    rows->rows = std::move(*kept);
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

std::optional<std::uint64_t> estimate_rows(const MatchReturnAggregate&, const dir_graph::DirGraph&) { return 1; }

void run_fused(const MatchReturnAggregate& step, FusedStepRun& run) {
  // The operator counts from every group node whatever the budget.
  if (statement::refused_by_aggregate_budget(run, "fused MATCH/RETURN aggregate")) return;
  run.output = statement::execute_fused_match_return_aggregate(run.ex, step, run.step.match_hints);
}

void run_fused(const MatchWithAggregate& step, FusedStepRun& run) {
  run.output = statement::execute_fused_match_with_aggregate(run.ex, step, run.step.match_hints,
                                                             run.step.prepared_where(WhereSlot::With));
}

}  // namespace tessel::graph::languages::cypher::fused
