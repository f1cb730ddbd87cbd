#include "graph/languages/cypher/statement/clause_dispatch.hpp"

#include <type_traits>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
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
#include "graph/languages/cypher/executor/operators/match/spatial_join.hpp"
#include "graph/languages/cypher/executor/operators/procedure/call_clause.hpp"
#include "graph/languages/cypher/executor/operators/rows/order_by.hpp"
#include "graph/languages/cypher/executor/operators/rows/skip_limit.hpp"
#include "graph/languages/cypher/executor/operators/rows/unwind.hpp"
#include "graph/languages/cypher/executor/operators/show/show_statements.hpp"
#include "graph/languages/cypher/executor/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/operators/nested/call_subquery.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/executor/operators/nested/set_operation.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultSet;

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
      return execute_set_operation(ex, c, std::move(input), &run_clause_range);
    } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
      // Outside a pipeline nothing is known of the scope before the clause: the body imports nothing.
      return execute_call_subquery(ex, c, std::move(input), {}, &run_clause_range);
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
      return execute_fused_node_scan_aggregate(ex, c, clause.streaming_aggregate.get());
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
