#include "graph/languages/cypher/planner/count_star_rewrite.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "graph/languages/cypher/planner/variables.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// The variable of count(v), when the item is exactly that: one plain argument, no DISTINCT.
const expr::Variable* counted_variable(const ReturnItem& item) {
  const auto* call = item.expression.as<expr::FunctionCall>();
  if (call == nullptr || call->distinct || call->args.size() != 1 || !tessel::text::ascii_iequals(call->name, "count"))
    return nullptr;
  return call->args.front().as<expr::Variable>();
}

}  // namespace

void rewrite_count_bound_var_to_star(Plan& query, const PassContext&) {
  const auto counts_a_variable = [](const PlanStep& clause) {
    const auto* ret = clause.as<ReturnClause>();
    return ret != nullptr && ret->items.size() == 1 && !ret->distinct && !ret->having &&
           counted_variable(ret->items.front()) != nullptr;
  };
  // Most statements count no variable: they are told apart before the patterns' names are gathered.
  if (std::none_of(query.steps.begin(), query.steps.end(), counts_a_variable)) return;
  std::set<std::string> always_bound;
  std::set<std::string> maybe_null;
  for (const PlanStep& clause : query.steps) {
    if (clause.as<WithClause>() != nullptr || clause.as<OrderByClause>() != nullptr) return;
    if (const auto* match = clause.as<MatchClause>()) {
      for (const Pattern& pattern : match->patterns) collect_pattern_variables(pattern, always_bound);
    } else if (const auto* optional = clause.as<OptionalMatchClause>()) {
      for (const Pattern& pattern : optional->match.patterns) collect_pattern_variables(pattern, maybe_null);
    }
  }
  for (PlanStep& clause : query.steps) {
    if (!counts_a_variable(clause)) continue;
    const expr::Variable* variable = counted_variable(std::as_const(clause).as<ReturnClause>()->items.front());
    if (!always_bound.contains(variable->name) || maybe_null.contains(variable->name)) continue;
    const std::string name = variable->name;
    // The step plans a projection that counts rows; the RETURN as written keeps its count(v).
    StepProjection planned = clause.planned_projection();
    ReturnItem& item = planned.items.front();
    // The column name the item had; the written text (COUNT(n)) still renames that column afterwards.
    if (!item.alias) {
      item.alias = "count(" + name + ")";
      item.display.reset();
    }
    std::get<expr::FunctionCall>(item.expression.v).args.front() = Expression{expr::Star{}};
    clause.plan_projection(std::move(planned));
  }
}

}  // namespace tessel::graph::languages::cypher::planner
