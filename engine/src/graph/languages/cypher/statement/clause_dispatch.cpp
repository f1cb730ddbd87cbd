#include "graph/languages/cypher/statement/clause_dispatch.hpp"

#include <algorithm>
#include <numeric>
#include <type_traits>

#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/ordering/sort_keys.hpp"
#include "graph/languages/cypher/executor/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/row_region.hpp"
#include "graph/languages/cypher/statement/call_clause.hpp"
#include "graph/languages/cypher/statement/call_subquery.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_aggregate.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_chain_counts.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_count_guarded.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_counts.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_node_scan.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_node_scan_top_k.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_optional_match_aggregate.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_ranking.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_valid_at_join.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "graph/languages/cypher/statement/set_operation.hpp"
#include "graph/languages/cypher/statement/show_statements.hpp"
#include "graph/languages/cypher/executor/operators/match/spatial_join.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

Outcome<ResultSet> execute_order_by(const executor::CypherExecutor& ex, const OrderByClause& clause, ResultSet input) {
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  std::vector<Expression> keys;
  keys.reserve(clause.items.size());
  for (const OrderItem& item : clause.items) keys.push_back(executor::expression::fold_constants(ex, *item.expression));
  // A key that fails to evaluate sorts as null.
  std::vector<std::vector<Value>> key_rows(input.rows.size());
  const bool shared_out = executor::permitted_rows_go_parallel(ex, input.rows.size(), executor::kParallelSortKeyRows);
  auto computed = executor::run_row_region(ex, input.rows.size(), shared_out, [&](std::size_t i) -> executor::Status {
    // The rows and the keys computed so far hold node and edge numbers and owned values: on this thread
    // alone, each row is a release point.
    if (!shared_out && ex.record_release != nullptr) ex.record_release->at_release_point();
    std::vector<Value>& values = key_rows[i];
    values.reserve(keys.size());
    for (const Expression& key : keys) {
      auto v = executor::expression::evaluate_expression(ex, key, input.rows[i]);
      values.push_back(v ? std::move(*v) : Value::null());
    }
    return {};
  });
  if (!computed) return executor::fail(std::move(computed.error()));
  const auto specs = executor::ordering::sort_key_specs(clause.items);
  std::vector<std::size_t> order(input.rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return executor::ordering::compare_sort_keys(key_rows[a], key_rows[b], specs) < 0;
  });
  std::vector<ResultRow> sorted;
  sorted.reserve(order.size());
  for (const std::size_t at : order) sorted.push_back(std::move(input.rows[at]));
  input.rows = std::move(sorted);
  return input;
}

Outcome<ResultSet> execute_skip_limit(const executor::CypherExecutor& ex, const Expression& count, bool is_limit,
                                      ResultSet input) {
  auto v = executor::expression::evaluate_expression(ex, count, ResultRow{});
  if (!v) return executor::fail(std::move(v.error()));
  if (!v->is(datatypes::ValueKind::Int64) || v->as_int64() < 0)
    // A syntax error although a parameter gave the count: Cypher classes the count's form, not when it is known.
    return executor::fail(executor::CypherErrorClass::Syntax, is_limit ? "LIMIT requires a non-negative integer"
                                                                       : "SKIP requires a non-negative integer");
  const auto n = static_cast<std::uint64_t>(v->as_int64());
  if (is_limit) {
    if (n < input.rows.size()) input.rows.resize(n);
  } else if (n >= input.rows.size()) {
    input.rows.clear();
  } else {
    input.rows.erase(input.rows.begin(), input.rows.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return input;
}

namespace {

void bind_unwound(const executor::CypherExecutor& ex, ResultRow& row, const std::string& alias, Value item) {
  row.bind_value(alias, std::move(item));
  executor::expression::bind_node_of_value(ex, row, alias);
}

}  // namespace

Outcome<ResultSet> execute_unwind(const executor::CypherExecutor& ex, const UnwindClause& clause, ResultSet input,
                                  std::optional<std::uint64_t> row_cap) {
  ResultSet out;
  out.columns = input.columns;
  std::uint64_t step = 0;
  // Every output row copies its input row, so the new set is held by its estimated bytes as well as by its
  // count: a few doublings of wide rows pass memory long before the row ceiling.
  std::uint64_t bytes = 0;
  const auto keep = [&](ResultRow r) -> executor::Status {
    bytes += executor::estimated_row_bytes(r);
    if (auto ok = executor::check_materialised_bytes(ex.budget, bytes, "UNWIND"); !ok) return ok;
    out.rows.push_back(std::move(r));
    return {};
  };
  const auto full = [&] { return row_cap && out.rows.size() >= *row_cap; };
  for (ResultRow& row : input.rows) {
    if (full()) break;
    auto v = executor::expression::evaluate_expression(ex, clause.expression, row);
    if (!v) return executor::fail(std::move(v.error()));
    if (v->is_null()) continue;
    if (!v->is(datatypes::ValueKind::List)) {
      ResultRow r = row;
      bind_unwound(ex, r, clause.alias, std::move(*v));
      if (auto ok = keep(std::move(r)); !ok) return executor::fail(std::move(ok.error()));
      continue;
    }
    for (const Value& item : v->as_list()) {
      if (full()) break;
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 1, "rows", "UNWIND"); !ok)
        return executor::fail(std::move(ok.error()));
      ResultRow r = row;
      bind_unwound(ex, r, clause.alias, item);
      if (auto ok = keep(std::move(r)); !ok) return executor::fail(std::move(ok.error()));
    }
  }
  return out;
}

Outcome<ResultSet> execute_clause(const executor::CypherExecutor& ex, const PlanStep& clause, ResultSet input) {
  // One visitor for the kept clause's record and for a fused step; a step never reaches it as a whole clause.
  const auto run = [&](const auto& c) -> Outcome<ResultSet> {
    using T = std::decay_t<decltype(c)>;
    if constexpr (std::is_same_v<T, MatchClause>) {
      return execute_match(ex, c, std::move(input), nullptr);
    } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
      return execute_optional_match(ex, c.match, std::move(input));
    } else if constexpr (std::is_same_v<T, WhereClause> || std::is_same_v<T, FilterClause>) {
      const Predicate* p;
      if constexpr (std::is_same_v<T, WhereClause>) p = &c.predicate;
      else p = &c.where.predicate;
      auto kept = executor::expression::execute_where(ex, *p, std::move(input.rows));
      if (!kept) return executor::fail(std::move(kept.error()));
      input.rows = std::move(*kept);
      return input;
    } else if constexpr (std::is_same_v<T, ReturnClause>) {
      return executor::projection::execute_return(ex, c, std::move(input), {});
    } else if constexpr (std::is_same_v<T, WithClause>) {
      return executor::projection::execute_with(ex, c, std::move(input), {});
    } else if constexpr (std::is_same_v<T, FinishClause>) {
      return ResultSet{};
    } else if constexpr (std::is_same_v<T, OrderByClause>) {
      return execute_order_by(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, SkipClause>) {
      return execute_skip_limit(ex, c.count, false, std::move(input));
    } else if constexpr (std::is_same_v<T, LimitClause>) {
      return execute_skip_limit(ex, c.count, true, std::move(input));
    } else if constexpr (std::is_same_v<T, UnwindClause>) {
      return execute_unwind(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, CallClause>) {
      return execute_call(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, UnionClause>) {
      return execute_set_operation(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
      // Outside a pipeline nothing is known of the scope before the clause: the body imports nothing.
      return execute_call_subquery(ex, c, std::move(input), {});
    } else if constexpr (std::is_same_v<T, CreateClause> || std::is_same_v<T, SetClause> ||
                         std::is_same_v<T, DeleteClause> || std::is_same_v<T, RemoveClause> ||
                         std::is_same_v<T, MergeClause> || std::is_same_v<T, ForeachClause>) {
      return executor::fail(std::string(kMutationInReadMode));
    } else if constexpr (std::is_same_v<T, SchemaCommand>) {
      if (schema_command_writes(c)) return executor::fail(std::string(kMutationInReadMode));
      return execute_schema_statement(*ex.graph, c);
    } else if constexpr (std::is_same_v<T, fused::MatchReturnAggregate>) {
      // The operator counts from every group node whatever the budget: a budget below the node count
      // refuses it up front rather than part-way through.
      if (auto ok = fused_aggregate_budget(ex, "fused MATCH/RETURN aggregate"); !ok)
        return executor::fail(std::move(ok.error()));
      return execute_fused_match_return_aggregate(ex, c);
    } else if constexpr (std::is_same_v<T, fused::OptionalMatchAggregate>) {
      return execute_fused_optional_match_aggregate(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, fused::MatchWithAggregate>) {
      return execute_fused_match_with_aggregate(ex, c);
    } else if constexpr (std::is_same_v<T, fused::ChainPathCount>) {
      return execute_fused_chain_path_count(ex, c);
    } else if constexpr (std::is_same_v<T, fused::ChainDistinctCount>) {
      return execute_fused_chain_distinct_count(ex, c);
    } else if constexpr (std::is_same_v<T, fused::ChainGroupedPathCount>) {
      return execute_fused_chain_grouped_path_count(ex, c);
    } else if constexpr (std::is_same_v<T, fused::NodeScanAggregate>) {
      if (auto ok = fused_aggregate_budget(ex, "fused node-scan aggregate"); !ok)
        return executor::fail(std::move(ok.error()));
      return execute_fused_node_scan_aggregate(ex, c);
    } else if constexpr (std::is_same_v<T, fused::NodeScanTopK>) {
      if (auto ok = fused_aggregate_budget(ex, "fused node-scan top-k"); !ok)
        return executor::fail(std::move(ok.error()));
      return execute_fused_node_scan_top_k(ex, c);
    } else if constexpr (std::is_same_v<T, fused::OrderByTopK>) {
      return execute_fused_order_by_top_k(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, fused::VectorScoreTopK>) {
      return execute_fused_vector_score_top_k(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, fused::TextBm25TopK>) {
      return execute_fused_text_bm25_top_k(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, fused::CountAll> || std::is_same_v<T, fused::CountAllEdges> ||
                         std::is_same_v<T, fused::CountByType> || std::is_same_v<T, fused::CountEdgesByType> ||
                         std::is_same_v<T, fused::CountTypedNode> || std::is_same_v<T, fused::CountLabelUnion> ||
                         std::is_same_v<T, fused::CountTypedEdge> ||
                         std::is_same_v<T, fused::CountAnchoredEdges>) {
      if (const pattern::RowFilter* filter = ex.valid_time->filter())
        return execute_fused_count_guarded(ex, *filter, clause);
      return execute_fused_count(ex, clause);
    } else if constexpr (std::is_same_v<T, fused::SpatialJoin>) {
      return execute_spatial_join(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, fused::ValidAtJoinClause>) {
      return execute_fused_valid_at_join(ex, c, std::move(input));
    } else if constexpr (std::is_same_v<T, LoadCsvClause>) {
      // The batch driver takes a LOAD CSV that opens a statement; one anywhere else is refused.
      return executor::fail(std::string(kLoadCsvUnsupportedText));
    } else {
      // Fused steps without an operator in this build: the statement fails rather than skip the step.
      return executor::fail("planner-fused clauses are not supported by this engine build's read path");
    }
  };
  if (const Clause* syntax = clause.clause()) return std::visit(run, syntax->v);
  return std::visit(run, clause.v);
}

}  // namespace tessel::graph::languages::cypher::statement
