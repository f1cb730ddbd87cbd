#include "graph/languages/cypher/write/foreach_clause.hpp"

#include <string>

#include "graph/languages/cypher/executor/expression/deleted_entity_values.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/statement/clause_label.hpp"
#include "graph/languages/cypher/write/write_clauses.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// A list longer than the work budget is refused before its first element runs; the count is not charged.
Status check_work(const WriteClauseContext& ctx, std::size_t elements) {
  if (!ctx.ex.budget.max_work_units) return {};
  return executor::check_row_budget(ctx.ex.budget, elements, 0, "work units", "FOREACH");
}

// What the statement deletes from a point on: values taken at that point that hold one of those entities
// are turned into the deleted entity's form (deleted_entity_values.hpp). Costs two counter reads while
// nothing was deleted.
class DeletionsSince {
 public:
  explicit DeletionsSince(const WriteClauseContext& ctx)
      : tracker_(ctx.identity),
        taken_(tracker_ == nullptr ? executor::expression::DeletionMark{}
                                   : executor::expression::deletion_mark(*tracker_)) {}

  template <typename Held>
  void forget_in(Held& held) const {
    if (tracker_ != nullptr && executor::expression::deletion_mark(*tracker_) != taken_)
      executor::expression::forget_deleted_entities(*tracker_, taken_, held);
  }

 private:
  const executor::expression::IdentityTracker* tracker_;
  executor::expression::DeletionMark taken_;
};

}  // namespace

Outcome<ResultSet> execute_foreach(const WriteClauseContext& ctx, const ForeachClause& clause, ResultSet input) {
  // A DELETE in the body works on copies of these rows; the rows themselves go on to the next clause and
  // must not come to name the nodes that take the freed slots.
  if (ctx.identity != nullptr) executor::expression::stamp_node_bindings(ctx.identity->node_deletions(), input.rows);
  // Likewise the values the rows and the lists carry: a body that deletes turns the values of what it deleted
  // in its own rows into the deleted entity's, not those in the rows and elements still waiting, so each row
  // and each element is brought up to date before it is used, and every row once more at the end.
  const DeletionsSince deleted(ctx);
  for (ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    deleted.forget_in(row);
    const DeletionsSince deleted_from_list(ctx);
    EvalResult list = executor::expression::evaluate_expression(ctx.ex, clause.list, row);
    if (!list) return executor::fail(std::move(list.error()));
    if (list->is_null()) continue;
    if (!list->is(ValueKind::List))
      return executor::fail("FOREACH expects a list, got " + std::string(datatypes::value_kind_name(list->kind())));
    if (auto ok = check_work(ctx, list->as_list().size()); !ok) return executor::fail(std::move(ok.error()));
    for (Value& element : list->as_list()) {
      if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
      deleted.forget_in(row);
      deleted_from_list.forget_in(element);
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
  deleted.forget_in(input.rows);
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
