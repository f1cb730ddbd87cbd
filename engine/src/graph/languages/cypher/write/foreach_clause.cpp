#include "graph/languages/cypher/write/foreach_clause.hpp"

#include <string>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/write/write_clauses.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// The clause's keyword as a user wrote it, for the refusal of a read clause inside the body.
std::string clause_keyword(const Clause& clause) {
  const std::string rendered = render_clause(clause);
  const std::size_t end = rendered.find_first_of("( ");
  return rendered.substr(0, end);
}

Status check_work(const WriteClauseContext& ctx, std::size_t elements) {
  const auto& ceiling = ctx.ex.budget.max_work_units;
  if (ceiling && elements > *ceiling)
    return executor::fail("FOREACH list of " + std::to_string(elements) + " elements exceeds the " +
                          std::to_string(*ceiling) + " work units allowed (max_work_units) in FOREACH");
  return {};
}

}  // namespace

Outcome<ResultSet> execute_foreach(const WriteClauseContext& ctx, const ForeachClause& clause, ResultSet input) {
  for (const ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    EvalResult list = executor::expression::evaluate_expression(ctx.ex, clause.list, row);
    if (!list) return executor::fail(std::move(list.error()));
    if (list->is_null()) continue;
    if (!list->is(ValueKind::List))
      return executor::fail("FOREACH expects a list, got " + std::string(datatypes::value_kind_name(list->kind())));
    if (auto ok = check_work(ctx, list->as_list().size()); !ok) return executor::fail(std::move(ok.error()));
    for (const Value& element : list->as_list()) {
      if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
      ResultSet scope;
      scope.rows.push_back(row);
      scope.rows.back().bind_value(clause.variable, element);
      for (const Clause& body : clause.body) {
        if (!has_write_handler(body))
          return executor::fail("FOREACH body may only contain update clauses, got " + clause_keyword(body));
        auto next = execute_write_clause(ctx, body, std::move(scope));
        if (!next) return executor::fail(std::move(next.error()));
        scope = std::move(*next);
      }
    }
  }
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
