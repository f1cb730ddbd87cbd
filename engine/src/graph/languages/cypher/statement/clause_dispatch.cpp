/*
 * Takes one plan step and the rows that reach it, picks the operator for that step and returns the
 * rows it leaves, or a failure. Steps the plan keeps as records are tried first through their
 * accessors, then clauses kept as written go through a visitor, and what remains is a fused step.
 * Control is mutually recursive with the pipeline: run_clause_range calls in here for steps it
 * does not handle itself, and subqueries and set operations are handed run_clause_range to run
 * their bodies. Deadline, row and byte checks between steps are made in run_clause_range, not
 * here.
 */
#include "graph/languages/cypher/statement/clause_dispatch.hpp"

#include <optional>
#include <type_traits>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"
#include "graph/languages/cypher/executor/operators/procedure/call_clause.hpp"
#include "graph/languages/cypher/executor/operators/rows/order_by.hpp"
#include "graph/languages/cypher/executor/operators/rows/skip_limit.hpp"
#include "graph/languages/cypher/executor/operators/rows/unwind.hpp"
#include "graph/languages/cypher/executor/operators/show/show_statements.hpp"
#include "graph/languages/cypher/executor/operators/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/operators/projection/with_clause.hpp"
#include "graph/languages/cypher/executor/operators/nested/call_subquery.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/executor/operators/nested/set_operation.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultSet;

// Sees a single step and none of its neighbours, so whatever depends on scope or on later clauses
// is passed as empty or left out. Each branch returns, so `input` is moved into at most one
// operator.
Outcome<ResultSet> execute_clause(const executor::CypherExecutor& ex, const PlanStep& clause, ResultSet input) {
  // The steps that are the plan's records run from the record; the visitor below runs every clause kept as
  // written, and a fused step runs through its own operator.
  if (const KeptMatch match = clause.kept_match()) {
    // The WHERE of an OPTIONAL MATCH has to go into the operator: a row whose matches all fail it
    // is still kept, with nulls, which a filter run afterwards could not restore.
    if (match.optional())
      return execute_optional_match(ex, *match, clause.match_hints, std::move(input),
                                    clause.prepared_where(WhereSlot::Clause), clause.match_names.get());
    // Only the match's own WHERE applies here. Folding in the WHERE of the following step is done
    // in run_clause_range, which also marks that step consumed.
    return execute_match(ex, *match, clause.match_hints, std::move(input),
                         own_where(*match, clause.prepared_where(WhereSlot::Clause)), RowJoin::Indexed,
                         clause.match_names.get());
  }
  if (const Predicate* condition = clause.kept_condition()) {
    // Only the rows are moved out, so `input` keeps its column names and gets the surviving rows
    // back below.
    auto kept = executor::expression::execute_where(
        ex, executor::expression::StepWhere(*condition, clause.prepared_where(WhereSlot::Clause)), std::move(input.rows));
    if (!kept) return executor::fail(std::move(kept.error()));
    input.rows = std::move(*kept);
    return input;
  }
  if (const KeptProjection projection = clause.kept_projection()) {
    if (projection.returns())
      return executor::projection::execute_return(ex, *projection, clause.group_limit, std::move(input), {});
    // The empty list and `false` stand for the carried names and the standing node bindings, which
    // run_clause_range works out from the clauses around a WITH.
    return executor::projection::execute_with(ex, *projection, clause.group_limit, std::move(input), {}, false,
                                              clause.pipeline().distinct_filter_names,
                                              clause.prepared_where(WhereSlot::Clause));
  }
  if (const KeptOrder order = clause.kept_order()) return execute_order_by(ex, order->items, std::move(input));
  // The flag tells the two apart: false skips, true limits. Over 10 rows, SKIP 3 leaves 7 and a
  // following LIMIT 5 leaves 5 of those.
  if (const Expression* skip = clause.kept_skip()) return execute_skip_limit(ex, *skip, false, std::move(input));
  if (const Expression* limit = clause.kept_limit()) return execute_skip_limit(ex, *limit, true, std::move(input));
  if (const KeptUnwind unwind = clause.kept_unwind())
    return execute_unwind(ex, unwind->expression, unwind->alias, std::move(input));
  if (const KeptCall call = clause.kept_call()) return execute_call(ex, *call, std::move(input));
  // Both rows and columns are dropped; the steps before it have already run.
  if (clause.kept_finish()) return ResultSet{};
  // The batch driver takes a LOAD CSV that opens a statement; one anywhere else is refused.
  if (clause.kept_load_csv()) return executor::fail(std::string(kLoadCsvUnsupportedText));
  // Outside a pipeline nothing is known of the scope before the subquery: the body imports nothing.
  if (const KeptCallSubquery subquery = clause.kept_call_subquery())
    return execute_call_subquery(ex, *subquery, clause.planned_bodies.get(), std::move(input), {}, &run_clause_range);
  // The return type is spelled out because std::visit needs the same one from every alternative.
  const auto run = [&](const auto& c) -> Outcome<ResultSet> {
    using T = std::decay_t<decltype(c)>;
    if constexpr (std::is_same_v<T, MatchClause> || std::is_same_v<T, OptionalMatchClause> ||
                  std::is_same_v<T, WhereClause> || std::is_same_v<T, FilterClause> ||
                  std::is_same_v<T, ReturnClause> || std::is_same_v<T, WithClause> ||
                  std::is_same_v<T, OrderByClause> || std::is_same_v<T, SkipClause> || std::is_same_v<T, LimitClause> ||
                  std::is_same_v<T, UnwindClause> || std::is_same_v<T, CallClause> ||
                  std::is_same_v<T, LoadCsvClause> || std::is_same_v<T, FinishClause> ||
                  std::is_same_v<T, CallSubqueryClause>) {
      // Never kept as written: the plan makes its record of each.
      return executor::fail("internal error: a " + clause_display_label(clause) + " step ran without its record");
    } else if constexpr (std::is_same_v<T, UnionClause>) {
      return execute_set_operation(ex, c, clause.planned_bodies.get(), std::move(input), &run_clause_range);
    } else if constexpr (std::is_same_v<T, CreateClause> || std::is_same_v<T, SetClause> ||
                         std::is_same_v<T, DeleteClause> || std::is_same_v<T, RemoveClause> ||
                         std::is_same_v<T, MergeClause> || std::is_same_v<T, ForeachClause>) {
      // Refused by clause type alone, so it fails even when no row reaches it.
      return executor::fail(std::string(kMutationInReadMode));
    } else if constexpr (std::is_same_v<T, SchemaCommand>) {
      if (schema_command_writes(c)) return executor::fail(std::string(kMutationInReadMode));
      // The incoming rows are not used: the answer comes from the graph and the command.
      return execute_schema_statement(*ex.graph, c);
    } else {
      // The condition depends on T, so it fires only for a type that reaches this branch: a new
      // clause type stops the build until it is given a branch above.
      static_assert(sizeof(T) == 0, "every syntax clause has its operator here");
    }
  };
  if (const Clause* syntax = clause.clause()) return std::visit(run, syntax->v);
  // A fused step runs through its own operator, which its record names.
  FusedStepRun fused_run{ex, clause, std::move(input)};
  run_fused_step(clause, fused_run);
  // `output` is a member, so without the explicit move it would be copied.
  return std::move(fused_run.output);
}

}  // namespace tessel::graph::languages::cypher::statement
