/*
 * Decides whether the sort keys of an ORDER BY can still be computed from what the projection
 * before it left. `remember_projection` condenses the projection's items into names and rendered
 * expression texts, and `check_order_by_after_projection` later tests each key against them. A key
 * passes either by its names or by being written like a projected item, so both sides must be
 * rendered by the same `format_expression`. Aggregating projections take precedence over DISTINCT,
 * so at most one of the two rule sets is filled.
 */
#include "graph/languages/cypher/semantic/order_by_checks.hpp"

#include <algorithm>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "text/join.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

std::unexpected<error::EngineError> undefined(std::string message) {
  return std::unexpected(
      error::EngineError(error::variant::Schema{error::SchemaErrorKind::UndefinedVariable, std::move(message)}));
}

// The name an item projects without an alias: a bare variable's own name.
std::optional<std::string> projected_name(const ReturnItem& item) {
  // The alias wins over the variable's name. An item such as `n.age` without an alias has no name
  // here and can only be matched by its text.
  if (item.alias) return item.alias;
  if (const auto* variable = item.expression.as<expr::Variable>()) return variable->name;
  return std::nullopt;
}

bool is_star(const ReturnItem& item) { return item.expression.as<expr::Star>() != nullptr; }

// Empty when no item has a name, so the message then ends without a list of columns.
std::string suffix_of(const std::vector<std::string>& columns) {
  if (columns.empty()) return {};
  return ", or order by a projected column (" + tessel::text::join(columns, ", ") + ")";
}

using Names = std::set<std::string, std::less<>>;

std::expected<void, error::EngineError> check_against_summary(const OrderItem& item,
                                                              const ProjectionMemory::Summary& summary,
                                                              const Names& scope) {
  const Expression& expression = *item.expression;
  const std::string clause(summary.clause);
  // A key with an aggregate is matched as a whole: with only `count(n)` projected, `count(n) + 1`
  // is not found and fails.
  if (contains_aggregate(expression)) {
    const std::string text = format_expression(expression);
    const auto found = summary.aggregates.find(text);
    if (found == summary.aggregates.end())
      return undefined("ORDER BY cannot compute the aggregate '" + text + "' after an aggregating " + clause +
                       ". Project it first (e.g. `" + clause + " ..., " + text + " AS sort_key ORDER BY sort_key`)" +
                       suffix_of(summary.columns) + ".");
    // An aggregate projected under an alias must be ordered by that alias; one projected without
    // an alias may be repeated in the ORDER BY as written.
    if (found->second)
      return undefined("ORDER BY '" + text + "' cannot be resolved after an aggregating " + clause +
                       " because that aggregate is projected as '" + *found->second +
                       "'. Order by the alias instead (`ORDER BY " + *found->second + "`).");
    return {};
  }
  std::set<std::string> names;
  // Only names in `scope` are collected, so a key that reads none, such as a constant, passes.
  collect_variables_in_scope(expression, scope, names);
  for (const std::string& name : names) {
    // After `RETURN n.name, count(*)` the names include `n`, so `n.age` passes. After `WITH n.name
    // AS x, count(*) AS c` they are `x` and `c`, so with `n` in scope `n.age` is refused, while
    // `n.name` passes by the text comparison below.
    if (summary.grouping_names.contains(name)) continue;
    // Written as a grouping key is, it has the key's value.
    const std::string text = format_expression(expression);
    // The text of the whole sort key is compared, not just this name, so a match settles the
    // remaining names too. Items with aggregates are left out because they are not grouping keys.
    if (std::any_of(summary.items->begin(), summary.items->end(), [&](const ReturnItem& key) {
          return !contains_aggregate(key.expression) && format_expression(key.expression) == text;
        }))
      return {};
    return undefined("ORDER BY cannot use '" + name + "' after an aggregating " + clause + ": '" + name +
                     "' is not part of the grouping keys, so it has no single value per group. Add the sort key to "
                     "the " + clause + " list (e.g. `" + clause + " ..., " + name +
                     ".<property> AS sort_key ORDER BY sort_key`)" + suffix_of(summary.columns) + ".");
  }
  return {};
}

std::expected<void, error::EngineError> check_against_distinct(const OrderItem& item,
                                                               const ProjectionMemory::DistinctItems& distinct,
                                                               const Names& scope) {
  // A key written like a projected item passes before its names are looked at: after `RETURN
  // DISTINCT n.name AS x`, both `n.name` and `x` are accepted, but `n.age` fails when `n` is in
  // scope.
  if (distinct.texts.contains(format_expression(*item.expression))) return {};
  std::set<std::string> names;
  collect_variables_in_scope(*item.expression, scope, names);
  for (const std::string& name : names) {
    if (distinct.names.contains(name)) continue;
    return undefined("Undefined variable '" + name + "': ORDER BY after " + std::string(distinct.clause) +
                     " DISTINCT can only read projected columns, because DISTINCT merges the rows that carried '" +
                     name + "'.");
  }
  return {};
}

}  // namespace

// The result may point at `items`, so the vector must stay alive and unmoved for as long as the
// memory is used.
ProjectionMemory remember_projection(const std::vector<ReturnItem>& items, bool distinct, bool is_return) {
  ProjectionMemory memory;
  const bool any_aggregate = std::any_of(items.begin(), items.end(),
                                         [](const ReturnItem& item) { return contains_aggregate(item.expression); });
  memory.non_aggregating = !any_aggregate;
  // With a star the projected columns cannot be listed from the items, so neither rule set is
  // filled and only the check on aggregates remains.
  if (std::any_of(items.begin(), items.end(), is_star)) return memory;
  // An aggregating WITH groups its rows as a RETURN does: what it did not keep has no value per group, so it
  // is held to the same rules.
  if (any_aggregate) {
    ProjectionMemory::Summary summary;
    summary.clause = is_return ? "RETURN" : "WITH";
    summary.items = &items;
    for (const ReturnItem& item : items) {
      // Names of aggregate items go in as well, which is what lets ORDER BY use an aggregate's
      // alias.
      if (auto name = projected_name(item)) {
        summary.columns.push_back(*name);
        summary.grouping_names.insert(*name);
      }
      if (contains_aggregate(item.expression)) {
        // The first entry for a text stays: for `count(n) AS a, count(n) AS b` the error message
        // suggests `a`.
        summary.aggregates.emplace(format_expression(item.expression), item.alias);
        continue;
      }
      // A RETURN's rows keep what its keys read, so an ORDER BY may read it too; a WITH's rows hold only its
      // columns.
      if (is_return) collect_variables(item.expression, summary.grouping_names);
    }
    memory.aggregating_return = std::move(summary);
  } else if (distinct) {
    ProjectionMemory::DistinctItems kept;
    kept.clause = is_return ? "RETURN" : "WITH";
    for (const ReturnItem& item : items) {
      if (auto name = projected_name(item)) kept.names.insert(*name);
      kept.texts.insert(format_expression(item.expression));
    }
    memory.distinct_return = std::move(kept);
  }
  return memory;
}

// Stops at the first key that fails. A default-constructed memory has no rules set, so every key
// passes.
std::expected<void, error::EngineError> check_order_by_after_projection(const OrderByClause& order,
                                                                         const ProjectionMemory& memory,
                                                                         const Names& scope) {
  // This runs over all keys before the DISTINCT rules, so an aggregate in a later key is reported
  // ahead of an undefined name in an earlier one.
  if (memory.non_aggregating) {
    for (const OrderItem& item : order.items)
      if (contains_aggregate(*item.expression))
        return undefined("ORDER BY cannot use the aggregate '" + format_expression(*item.expression) +
                         "' after a projection that does not aggregate. Project the aggregate first and order by its "
                         "alias.");
  }
  for (const OrderItem& item : order.items) {
    if (memory.aggregating_return) {
      if (auto ok = check_against_summary(item, *memory.aggregating_return, scope); !ok) return ok;
    } else if (memory.distinct_return) {
      if (auto ok = check_against_distinct(item, *memory.distinct_return, scope); !ok) return ok;
    }
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::semantic
