#include "graph/languages/cypher/planner/with_where_hoisting.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/predicate_parts.hpp"
#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// Whether any expression of the predicate, through every logical form and an EXISTS's WHERE, calls an aggregate.
bool aggregates_in(const Predicate& p) {
  bool found = false;
  for_each_predicate_part(
      p, [&](const Expression& e) { found = found || contains_aggregate(e); },
      [&](const Predicate& part) { found = found || aggregates_in(part); });
  return found;
}

bool is_star(const ReturnItem& item) { return !item.alias && item.expression.as<expr::Star>() != nullptr; }

// The item hands the name on unchanged: `n` or `n AS n`.
bool passes_through(const ReturnItem& item, const std::string& name) {
  const auto* variable = item.expression.as<expr::Variable>();
  return variable != nullptr && variable->name == name && (!item.alias || *item.alias == name);
}

// The name the item gives its column, when it names one: its alias or its bare variable.
const std::string* output_name(const ReturnItem& item) {
  if (item.alias) return &*item.alias;
  if (const auto* variable = item.expression.as<expr::Variable>()) return &variable->name;
  return nullptr;
}

// After the WITH, the name still stands for what the MATCH bound: an item passes it through, or a star
// projection carries it, and no item binds the name to anything else.
bool carried_unchanged(const WithClause& with, const std::string& name) {
  bool carried = false;
  for (const ReturnItem& item : with.items) {
    if (is_star(item) || passes_through(item, name)) {
      carried = true;
    } else if (const std::string* out = output_name(item); out != nullptr && *out == name) {
      return false;
    }
  }
  return carried;
}

bool hoistable(const std::vector<PlanStep>& clauses, std::size_t i) {
  if (clauses[i].as<MatchClause>() == nullptr) return false;
  const auto* with = clauses[i + 1].as<WithClause>();
  if (with == nullptr || !with->where_clause || with->distinct || clauses[i + 1].group_limit) return false;
  if (std::any_of(with->items.begin(), with->items.end(),
                  [](const ReturnItem& item) { return contains_aggregate(item.expression); }))
    return false;
  const Predicate& where = with->where_clause->predicate;
  if (aggregates_in(where)) return false;
  std::set<std::string> bound;
  for (std::size_t k = 0; k <= i; ++k) clause_bound_variables(clauses[k], bound);
  std::set<std::string> read;
  collect_predicate_variables(where, read);
  return std::all_of(read.begin(), read.end(),
                     [&](const std::string& name) { return bound.contains(name) && carried_unchanged(*with, name); });
}

}  // namespace

void hoist_with_where(Plan& query, const PassContext&) {
  std::vector<PlanStep>& clauses = query.steps;
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    if (!hoistable(clauses, i)) continue;
    // A step of the plan's own tests the condition before the WITH, whose planned projection drops it: the
    // WITH as written keeps its WHERE.
    StepProjection projection = clauses[i + 1].planned_projection();
    PlanStep hoisted{WhereClause{std::move(*projection.condition)}};
    projection.condition.reset();
    clauses[i + 1].plan_projection(std::move(projection));
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(hoisted));
    ++i;  // the WITH now stands at i + 2
  }
}

}  // namespace tessel::graph::languages::cypher::planner
