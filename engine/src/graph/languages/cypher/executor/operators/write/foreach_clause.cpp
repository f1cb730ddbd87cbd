#include "graph/languages/cypher/executor/operators/write/foreach_clause.hpp"

#include <optional>
#include <string>

#include "graph/languages/cypher/executor/expression/deleted_entity_values.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/write/write_clauses.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// A list longer than the work budget is refused before its first element runs; the count is not charged.
Status check_work(const WriteClauseContext& ctx, std::size_t elements) {
  if (!ctx.ex.budget.max_work_units) return {};
  return executor::check_row_budget(ctx.ex.budget, elements, 0, "work units", "FOREACH");
}

}  // namespace

Outcome<ResultSet> execute_foreach(const WriteClauseContext& ctx, const ForeachClause& clause, ResultSet input) {
  // A DELETE in the body works on copies of these rows; the rows themselves go on to the next clause and
  // must not come to name the nodes that take the freed slots.
  if (ctx.identity != nullptr) executor::expression::stamp_node_bindings(ctx.identity->node_deletions(), input.rows);
  // Likewise the values the rows and the lists carry: a body that deletes turns the values of what it deleted
  // in its own rows into the deleted entity's (deleted_entity_values.hpp), not those in the rows and elements
  // still waiting, so each row and each element is brought up to date before it is used, and every row once
  // more at the end.
  std::optional<executor::expression::DeletedSince> deleted_in_rows;
  if (ctx.identity != nullptr) deleted_in_rows.emplace(*ctx.identity);
  for (ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    // Earlier rows' iterations may have deleted what this row holds.
    if (deleted_in_rows) {
      deleted_in_rows->catch_up();
      deleted_in_rows->forget_in(row);
    }
    std::optional<executor::expression::DeletedSince> deleted_in_list;
    if (ctx.identity != nullptr) deleted_in_list.emplace(*ctx.identity);
    EvalResult list = executor::expression::evaluate_expression(ctx.ex, clause.list, row);
    if (!list) return executor::fail(std::move(list.error()));
    if (list->is_null()) continue;
    if (!list->is(ValueKind::List))
      return executor::fail("FOREACH expects a list, got " + std::string(datatypes::value_kind_name(list->kind())));
    if (auto ok = check_work(ctx, list->as_list().size()); !ok) return executor::fail(std::move(ok.error()));
    for (Value& element : list->as_list()) {
      if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
      if (deleted_in_rows && deleted_in_rows->catch_up()) deleted_in_rows->forget_in(row);
      if (deleted_in_list) {
        deleted_in_list->catch_up();
        deleted_in_list->forget_in(element);
      }
      ResultSet scope;
      scope.rows.push_back(row);
      scope.rows.back().bind_value(clause.variable, element);
      for (const Clause& body : clause.body) {
        if (!has_write_handler(body))
          return executor::fail("FOREACH body may only contain update clauses, got " +
                                statement::clause_display_label(body));
        auto next = execute_write_clause(ctx, body, std::move(scope));
        if (!next) return executor::fail(std::move(next.error()));
        scope = std::move(*next);
      }
    }
  }
  if (deleted_in_rows) {
    deleted_in_rows->catch_up();
    deleted_in_rows->forget_in(input.rows);
  }
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
