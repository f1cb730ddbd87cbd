#include "graph/languages/cypher/planner/aggregating_with.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"
#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

bool is_bare_variable_named(const ReturnItem& item, const std::string& name) {
  const auto* variable = item.expression.as<expr::Variable>();
  return variable != nullptr && variable->name == name && (!item.alias || *item.alias == name);
}

// The WITH's items by column name, when it aggregates one row per group and nothing else: no DISTINCT, WHERE,
// window or `*`, no two items under one name, and no name that stands for something else before the WITH
// (a sort key after the fold would then have two meanings).
std::optional<std::vector<std::pair<std::string, const ReturnItem*>>> grouping_columns(
    const ProjectionParts& with, const std::set<std::string>& bound_before) {
  if (with.distinct || with.having != nullptr || with.items.empty()) return std::nullopt;
  std::vector<std::pair<std::string, const ReturnItem*>> columns;
  bool aggregates = false;
  for (const ReturnItem& item : with.items) {
    if (item.expression.as<expr::Star>() != nullptr || item.expression.as<expr::WindowFunction>() != nullptr)
      return std::nullopt;
    aggregates = aggregates || contains_aggregate(item.expression);
    std::string name = return_item_column_name(item);
    if (bound_before.contains(name) && !is_bare_variable_named(item, name)) return std::nullopt;
    if (std::any_of(columns.begin(), columns.end(), [&](const auto& column) { return column.first == name; }))
      return std::nullopt;
    columns.emplace_back(std::move(name), &item);
  }
  if (!aggregates) return std::nullopt;
  return columns;
}

bool names_only_columns(const Expression& e, const std::set<std::string>& columns) {
  const auto* variable = e.as<expr::Variable>();
  return variable != nullptr && columns.contains(variable->name);
}

bool reads_no_variable(const Expression& e) {
  std::set<std::string> names;
  collect_variables(e, names);
  return names.empty();
}

// The clauses after the RETURN: sort keys that are bare column names, then counts that read no row.
bool caps_read_only_columns(const std::vector<PlanStep>& clauses, std::size_t from, const std::set<std::string>& columns) {
  for (std::size_t j = from; j < clauses.size(); ++j) {
    if (const KeptOrder order = clauses[j].kept_order()) {
      for (const OrderItem& item : order->items)
        if (!names_only_columns(*item.expression, columns)) return false;
    } else if (const Expression* skip = clauses[j].kept_skip()) {
      if (!reads_no_variable(*skip)) return false;
    } else if (const Expression* limit = clauses[j].kept_limit()) {
      if (!reads_no_variable(*limit)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The projection of the aggregating RETURN for the WITH at `at`, or none when the fold would change the answer.
std::optional<StepProjection> folded_return(const std::vector<PlanStep>& clauses, std::size_t at) {
  const KeptProjection with = clauses[at].kept_with();
  const KeptProjection ret = clauses[at + 1].kept_return();
  // A group cap on either clause was decided for the clauses as written.
  if (!with || !ret || ret->distinct || ret->having != nullptr || clauses[at].group_limit ||
      clauses[at + 1].group_limit)
    return std::nullopt;
  // Only reading clauses whose names are all known come before: a shadowed name must not go unseen, and a
  // write or a LOAD CSV keeps its statement's clauses as written (its errors name them).
  std::set<std::string> bound_before;
  for (std::size_t j = 0; j < at; ++j) {
    if (!binds_known_variables(clauses[j])) return std::nullopt;
    clause_bound_variables(clauses[j], bound_before);
  }
  const auto columns = grouping_columns(*with, bound_before);
  if (!columns || ret->items.size() != columns->size()) return std::nullopt;
  std::set<std::string> column_names;
  for (const auto& column : *columns) column_names.insert(column.first);
  if (!caps_read_only_columns(clauses, at + 2, column_names)) return std::nullopt;
  StepProjection folded;
  std::set<std::string> returned;
  for (const ReturnItem& item : ret->items) {
    const auto* variable = item.expression.as<expr::Variable>();
    if (variable == nullptr || !is_bare_variable_named(item, variable->name) || !returned.insert(variable->name).second)
      return std::nullopt;
    const auto column = std::find_if(columns->begin(), columns->end(),
                                     [&](const auto& c) { return c.first == variable->name; });
    if (column == columns->end()) return std::nullopt;
    const ReturnItem& computed = *column->second;
    // A passed-on variable is the RETURN's own item; a computed column takes the WITH's expression under the
    // RETURN's name.
    if (is_bare_variable_named(computed, column->first)) folded.items.push_back(item);
    else folded.items.push_back(ReturnItem{computed.expression, column->first, std::nullopt});
  }
  return folded;
}

}  // namespace

void fold_aggregating_with_into_return(Plan& query, const PassContext&) {
  std::vector<PlanStep>& clauses = query.steps;
  // The WITH is the one right before the final RETURN; one at the head of a body is left alone, since the head
  // of a CALL { } body is where it imports its names.
  for (std::size_t at = 1; at + 1 < clauses.size(); ++at) {
    if (!clauses[at].keeps<WithClause>() || !clauses[at + 1].keeps<ReturnClause>()) continue;
    auto folded = folded_return(clauses, at);
    if (!folded) return;
    // The RETURN plans the folded projection; the WITH's step goes.
    clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(at));
    clauses[at].plan_projection(std::move(*folded));
    return;
  }
}

}  // namespace tessel::graph::languages::cypher::planner
