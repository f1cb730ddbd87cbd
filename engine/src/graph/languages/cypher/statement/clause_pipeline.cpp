#include "graph/languages/cypher/statement/clause_pipeline.hpp"

#include <algorithm>

#include "graph/languages/cypher/executor/operators/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/operators/projection/with_clause.hpp"
#include "graph/languages/cypher/executor/operators/match/streamed_match.hpp"
#include "graph/languages/cypher/executor/operators/nested/call_subquery.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/statement/clause_dispatch.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "graph/languages/cypher/executor/operators/rows/node_bindings_stand.hpp"
#include "graph/languages/cypher/executor/operators/rows/skip_limit.hpp"
#include "graph/languages/cypher/executor/operators/rows/unwind.hpp"
#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"
#include "graph/languages/cypher/executor/operators/nested/set_operation.hpp"
#include "graph/languages/cypher/executor/operators/procedure/streamed_call.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

void remove_first(auto& list, const std::string& name) { list.remove_swapping_last(name); }

// The one empty row a statement-opening clause that starts from a row is handed.
bool is_single_empty_row(const ResultSet& rows) {
  if (rows.rows.size() != 1) return false;
  const ResultRow& row = rows.rows.front();
  return row.node_bindings.empty() && row.edge_bindings.empty() && row.path_bindings.empty() && row.projected.empty();
}

// Drops the names the step's WITH carried past itself, once nothing after the step reads them.
void drop_carried_names(const std::vector<std::string>& dropped, std::vector<ResultRow>& rows) {
  if (dropped.empty()) return;
  for (ResultRow& row : rows) {
    for (const std::string& name : dropped) {
      remove_first(row.node_bindings, name);
      remove_first(row.edge_bindings, name);
      remove_first(row.path_bindings, name);
      remove_first(row.projected, name);
    }
  }
}

// What a fused step's record says of itself; false for a syntax clause.
template <typename Trait>
bool fused_step_trait(const PlanStep& step, Trait trait) {
  return step.is_fused() && step.visit_fused(trait);
}

}  // namespace

Outcome<ResultSet> run_clause_pipeline(const executor::CypherExecutor& ex, const std::vector<PlanStep>& clauses,
                                       ResultSet input, const SubqueryScope* scope, bool opens_statement) {
  return run_clause_range(ex, clauses, 0, clauses.size(), std::move(input), scope, opens_statement);
}

Outcome<ResultSet> run_clause_range(const executor::CypherExecutor& ex, const std::vector<PlanStep>& clauses,
                                    std::size_t begin, std::size_t end, ResultSet input, const SubqueryScope* scope,
                                    bool opens_statement, bool node_bindings_stand) {
  ResultSet current = std::move(input);
  end = std::min(end, clauses.size());
  std::vector<bool> consumed(clauses.size(), false);
  for (std::size_t i = begin; i < end; ++i) {
    if (consumed[i]) continue;
    if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    const PlanStep& clause = clauses[i];
    if (current.rows.empty()) {
      if (i == begin && opens_statement) {
        // The fused top-k clauses open with the RETURN they replaced.
        const bool starts_from_row = clause.keeps<FilterClause>() || clause.kept_projection() ||
                                     clause.keeps<UnwindClause>() || clause.keeps<CallClause>() ||
                                     clause.kept_call_subquery() ||
                                     fused_step_trait(clause, [](const auto& step) {
                                       return requires { std::decay_t<decltype(step)>::kStartsFromOneRow; };
                                     });
        if (starts_from_row) current.rows.emplace_back();
      } else if (clause.kept_match() ||
                 fused_step_trait(clause, [](const auto& step) {
                   return requires { std::decay_t<decltype(step)>::kExtendsRows; };
                 })) {
        // Nothing reaches it: a MATCH cannot produce rows from no rows.
        continue;
      }
    }

    std::optional<Outcome<ResultSet>> streamed;
    if (i == 0 && end == clauses.size() && opens_statement) {
      if (current.rows.empty()) streamed = try_streamed_match(ex, clauses, consumed);
      else if (scope == nullptr && clause.kept_call() && is_single_empty_row(current))
        streamed = try_streamed_call(ex, clauses, consumed, &run_clause_range);
    }
    if (streamed) {
      if (!*streamed) return executor::fail(std::move(streamed->error()));
      current = std::move(**streamed);
      if (auto ok = executor::check_row_budget(ex.budget, current.rows.size(), 0, "rows", "streaming pipeline"); !ok)
        return executor::fail(std::move(ok.error()));
      if (auto ok = executor::check_materialised_bytes(ex.budget, executor::estimated_rows_bytes(current.rows),
                                                       "streaming pipeline");
          !ok)
        return executor::fail(std::move(ok.error()));
      continue;
    }

    Outcome<ResultSet> next = executor::fail(std::string());
    std::optional<Outcome<ResultSet>> retrieved;
    // A CALL { } body that imports nothing starts from one empty row, which a MATCH extends as it would
    // extend no row at all.
    const bool opens_from_nothing =
        current.rows.empty() || (scope != nullptr && i == 0 && is_single_empty_row(current));
    const KeptMatch match = clause.kept_required_match();
    if (match && opens_from_nothing && i == begin && opens_statement && i + 1 < end &&
        !clause.match_hints.narrows_rows()) {
      // A MATCH that opens the statement or such a body and feeds a retrieval top-k: the label's nodes may be
      // ranked before a row is made. A MATCH the planner gave hints runs as it is planned.
      FusedOpeningMatchRun opening{ex, *match, std::nullopt};
      run_from_opening_match(clauses[i + 1], opening);
      if ((retrieved = std::move(opening.output))) consumed[i + 1] = true;
    }
    if (retrieved) {
      next = std::move(*retrieved);
    } else if (match) {
      executor::expression::StepWhere where = own_where(*match, clause.prepared_where(WhereSlot::Clause));
      const Predicate* next_where =
          !where && clause.pipeline().takes_next_where && i + 1 < end ? clauses[i + 1].kept_where_condition() : nullptr;
      if (next_where != nullptr) {
        where = executor::expression::StepWhere(*next_where, clauses[i + 1].prepared_where(WhereSlot::Clause));
        consumed[i + 1] = true;
      }
      next = execute_match(ex, *match, clause.match_hints, std::move(current), where, RowJoin::Indexed,
                           clause.match_names.get());
    } else if (const KeptProjection ret = clause.kept_return()) {
      if (current.rows.empty() && std::any_of(ret->items.begin(), ret->items.end(), is_star_item)) {
        // RETURN * over no rows: no row tells what `*` stands for, so the names in scope before the clause do.
        static const std::vector<std::string> kNone;
        auto in_scope = scope_before_clause(clauses, i, scope ? scope->initial_names : kNone,
                                            scope ? scope->kept_across_with : kNone);
        if (!in_scope) return executor::fail(std::move(in_scope.error()));
        std::erase_if(*in_scope, [](const std::string& name) { return name.starts_with("__"); });
        ResultSet none;
        none.columns = projection_column_names(ret->items, *in_scope);
        next = std::move(none);
      } else {
        next = executor::projection::execute_return(ex, *ret, clause.group_limit, std::move(current),
                                                    order_by_variables_after(clauses, i));
      }
    } else if (const KeptProjection with = clause.kept_projection()) {
      // A node passed on by name stays its binding where the clauses up to the next projection read it through
      // the binding: WITH n, ... ORDER BY ... LIMIT k then makes the values of the k rows it keeps, not of all.
      next = executor::projection::execute_with(ex, *with, clause.group_limit, std::move(current),
                                                clause.pipeline().carried_names,
                                                node_bindings_stand || node_bindings_stand_after(clauses, i, end),
                                                clause.pipeline().distinct_filter_names,
                                                clause.prepared_where(WhereSlot::Clause));
      if (next && scope != nullptr && scope->seed != nullptr)
        for (ResultRow& row : next->rows) bind_seed_names(*scope->seed, scope->kept_across_with, row);
    } else if (const KeptCallSubquery subquery = clause.kept_call_subquery()) {
      static const std::vector<std::string> kNone;
      auto outer = scope_before_clause(clauses, i, scope ? scope->initial_names : kNone,
                                       scope ? scope->kept_across_with : kNone);
      if (!outer) return executor::fail(std::move(outer.error()));
      next = execute_call_subquery(ex, *subquery, clause.planned_bodies.get(), std::move(current), *outer,
                                   &run_clause_range);
    } else if (const auto* set_operation = clause.as<UnionClause>()) {
      next = execute_set_operation(ex, *set_operation, clause.planned_bodies.get(), std::move(current),
                                   &run_clause_range, scope);
    } else if (const KeptUnwind unwind = clause.kept_unwind()) {
      next = execute_unwind(ex, unwind->expression, unwind->alias, std::move(current),
                            clause.pipeline().unwind_row_cap);
    } else {
      next = execute_clause(ex, clause, std::move(current));
    }
    if (!next) return executor::fail(std::move(next.error()));
    current = std::move(*next);
    drop_carried_names(clause.pipeline().dropped_names, current.rows);
    if (auto ok = executor::check_row_budget(ex.budget, current.rows.size(), 0, "rows", clause_display_label(clause)); !ok)
      return executor::fail(std::move(ok.error()));
    // Clauses that hold their own output by bytes while building it stop earlier; this catches the others
    // (projections, aggregations) before the next clause builds on a set that is already too large.
    if (auto ok = executor::check_materialised_bytes(ex.budget, executor::estimated_rows_bytes(current.rows),
                                                     clause_display_label(clause));
        !ok)
      return executor::fail(std::move(ok.error()));
  }
  return current;
}

}  // namespace tessel::graph::languages::cypher::statement
