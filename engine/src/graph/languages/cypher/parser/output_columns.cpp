/*
 * Works out the column names that a parsed Cypher query returns by walking its clauses in order
 * and carrying a list of names in scope. The walk in query_output_columns lets clauses change that
 * list until a RETURN turns it into columns, and union_output_columns adds the check that the arms
 * of a set operation agree. A CALL { } body leads from the clause walk back into
 * union_output_columns, so the two recurse into each other through grow_subquery_scope. The order
 * of the list matters throughout, because a star expands in scope order and arms are compared
 * position by position.
 */
#include "graph/languages/cypher/parser/output_columns.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {

bool is_star_item(const ReturnItem& item) { return !item.alias && item.expression.as<expr::Star>() != nullptr; }

namespace {

using Columns = std::expected<std::vector<std::string>, error::ClassedText>;

std::string_view set_operation_name(SetOperationKind kind) {
  switch (kind) {
    case SetOperationKind::Union: return "UNION";
    case SetOperationKind::Intersect: return "INTERSECT";
    case SetOperationKind::Except: return "EXCEPT";
  }
  return "UNION";
}

// Gives the names in list order, separated by a comma and a blank; an empty list gives [].
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    append_structural_text(out, names[i]);
  }
  return out + "]";
}

// The names a CALL { } body starts from: its scope list, the whole outer scope, or nothing. Names the body
// imports by name stay bound across its WITH clauses as well.
std::pair<std::vector<std::string>, std::vector<std::string>> subquery_start(const SubqueryImport& import,
                                                                             const std::vector<std::string>& scope) {
  // For All the second list stays empty, so an outer name that a WITH inside the body does not
  // pass on is gone after it. Named and Legacy put the same names in both lists, so they survive
  // each WITH.
  switch (import.kind) {
    case SubqueryImport::Kind::All: return {scope, {}};
    case SubqueryImport::Kind::Empty: return {{}, {}};
    case SubqueryImport::Kind::Legacy:
    case SubqueryImport::Kind::Named: return {import.names, import.names};
  }
  return {{}, {}};
}

}  // namespace

void grow_match_scope(const std::vector<Pattern>& patterns, const std::vector<PathAssignment>& path_assignments,
                      std::vector<std::string>& scope) {
  for (const Pattern& pattern : patterns) {
    for (const PatternElement& element : pattern.elements) {
      // The spelled-out return type hands back a reference to the element's own optional; a
      // deduced one would copy it for each element.
      const std::optional<std::string>& variable = std::visit(
          [](const auto& e) -> const std::optional<std::string>& { return e.variable; }, element.v);
      if (variable) push_unique_name(scope, *variable);
    }
  }
  // Path names come after the variables of all patterns, which also fixes their place in a later
  // star expansion.
  for (const PathAssignment& path : path_assignments) push_unique_name(scope, path.variable);
}

// Replaces the scope instead of adding to it: with scope [a, b], items `a AS x` and kept name b,
// the result is [x, b]. The projection is built as a new list from the old scope before the
// assignment, so reading and writing `scope` in one statement is sound.
void grow_with_scope(const std::vector<ReturnItem>& items, std::vector<std::string>& scope,
                     const std::vector<std::string>& kept_across_with) {
  scope = projection_column_names(items, scope);
  for (const std::string& name : kept_across_with) push_unique_name(scope, name);
}

void grow_call_scope(const std::vector<YieldItem>& yield_items, std::vector<std::string>& scope) {
  for (const YieldItem& item : yield_items) push_unique_name(scope, item.alias.value_or(item.name));
}

// A name that is already there keeps its first position, so the list stays in order of first
// appearance.
void push_unique_name(std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

std::vector<std::string> projection_column_names(const std::vector<ReturnItem>& items,
                                                 const std::vector<std::string>& scope) {
  // Collected in a pass of its own because a star must also leave out names that are written after
  // it. The set below holds views into these strings, so this vector must not change once the set
  // is built.
  std::vector<std::string> explicit_names;
  for (const ReturnItem& item : items)
    if (!is_star_item(item)) explicit_names.push_back(return_item_column_name(item));
  // Names are tested by hash: a projection may have many thousands of columns.
  const hashing::FlatHashSet<std::string_view> explicit_set(explicit_names.begin(), explicit_names.end());
  // Catches what the explicit set does not: the same item written twice, or a second star
  // repeating the first one's names.
  hashing::FlatHashSet<std::string> seen;
  std::vector<std::string> out;
  out.reserve(items.size() + scope.size());
  const auto push = [&](const std::string& name) {
    if (seen.insert(name).second) out.push_back(name);
  };
  // Advances once for each item that is not a star, even if its name is then dropped as a
  // duplicate, and so stays in step with the first pass.
  std::size_t next_explicit = 0;
  for (const ReturnItem& item : items) {
    if (!is_star_item(item)) {
      push(explicit_names[next_explicit++]);
      continue;
    }
    // With scope [a, b, c], `RETURN *, b` gives [a, c, b]: the star skips b, which takes the place
    // where it is written explicitly.
    for (const std::string& name : scope) {
      if (explicit_set.contains(name)) continue;
      push(name);
    }
  }
  return out;
}

namespace {

}  // namespace

// Clause types not tested here, RETURN and set operations among them, leave the scope as it is and
// succeed. The subquery branch is the only one that can fail.
std::expected<void, std::string> grow_clause_scope(const Clause& clause, std::vector<std::string>& scope,
                                            const std::vector<std::string>& kept_across_with) {
  if (const auto* match = clause.as<MatchClause>()) {
    grow_match_scope(match->patterns, match->path_assignments, scope);
  } else if (const auto* optional = clause.as<OptionalMatchClause>()) {
    grow_match_scope(optional->match.patterns, optional->match.path_assignments, scope);
  } else if (const auto* with = clause.as<WithClause>()) {
    grow_with_scope(with->items, scope, kept_across_with);
  } else if (const auto* unwind = clause.as<UnwindClause>()) {
    push_unique_name(scope, unwind->alias);
  } else if (const auto* load = clause.as<LoadCsvClause>()) {
    push_unique_name(scope, load->variable);
  } else if (const auto* call = clause.as<CallClause>()) {
    grow_call_scope(call->yield_items, scope);
  } else if (const auto* subquery = clause.as<CallSubqueryClause>()) {
    return grow_subquery_scope(subquery->import, *subquery->body, scope);
  }
  return {};
}

std::expected<void, std::string> grow_subquery_scope(const SubqueryImport& import, const CypherQuery& body,
                                                     std::vector<std::string>& scope) {
  // Both lists are copies, so the body is walked without touching the outer scope. The body's
  // columns are added only after it succeeds, and on failure `scope` is unchanged.
  const auto [initial, kept] = subquery_start(import, scope);
  auto inner = union_output_columns(body.clauses, initial, kept);
  if (!inner) return std::unexpected(std::move(inner.error()));
  for (const std::string& name : *inner) push_unique_name(scope, name);
  return {};
}

std::expected<void, std::string> grow_scope_by(const Clause& clause, std::vector<std::string>& scope,
                                               const std::vector<std::string>& kept_across_with) {
  if (const auto* ret = clause.as<ReturnClause>()) {
    // Names kept across WITH are not added back here, unlike in grow_with_scope: after a RETURN
    // only its columns remain.
    scope = projection_column_names(ret->items, scope);
    return {};
  }
  return grow_clause_scope(clause, scope, kept_across_with);
}

Columns query_output_columns(const std::vector<Clause>& clauses, const std::vector<std::string>& initial_names,
                             const std::vector<std::string>& kept_across_with) {
  std::vector<std::string> scope;
  // Added one by one rather than assigned, so duplicates among the initial names collapse.
  for (const std::string& name : initial_names) push_unique_name(scope, name);
  for (const Clause& clause : clauses) {
    // The first RETURN ends the walk, so clauses after it have no say in the columns.
    if (const auto* ret = clause.as<ReturnClause>()) return projection_column_names(ret->items, scope);
    // What follows belongs to another arm, so a left side that reaches the set operation without a
    // RETURN has no columns.
    if (clause.as<UnionClause>()) return std::vector<std::string>{};
    if (auto grown = grow_clause_scope(clause, scope, kept_across_with); !grown) return std::unexpected(std::move(grown.error()));
  }
  return std::vector<std::string>{};
}

// Each nested CALL { } body and each set-operation arm is one more level of this walk, so a statement
// nested to the parser's limit recurses that deep: a level that finds the stack short goes on on a fresh
// segment, as the parser does.
Columns union_output_columns(const std::vector<Clause>& clauses, const std::vector<std::string>& initial_names,
                             const std::vector<std::string>& kept_across_with) {
  if (stack_is_short()) {
    return with_stack_guard<Columns>([&] { return union_output_columns(clauses, initial_names, kept_across_with); });
  }
  // The walk stops at the first RETURN or set operation, so this yields the columns of the left
  // side alone.
  auto left = query_output_columns(clauses, initial_names, kept_across_with);
  if (!left) return left;
  for (const Clause& clause : clauses) {
    const auto* set_operation = clause.as<UnionClause>();
    if (set_operation == nullptr) continue;
    // Each arm starts from the same initial names as the left side, not from the scope the left
    // side built. The call goes through this function again, so set operations inside the arm are
    // checked before its columns are compared.
    auto right = union_output_columns(set_operation->query->clauses, initial_names, kept_across_with);
    if (!right) return right;
    // Compares names and order, so [a, b] against [b, a] is a mismatch.
    if (*right != *left) {
      return std::unexpected(error::ClassedText(error::CypherErrorClass::Semantic,
                                                set_operation_column_mismatch(set_operation->kind, *left, *right)));
    }
  }
  return left;
}

std::string set_operation_column_mismatch(SetOperationKind kind, const std::vector<std::string>& left,
                                         const std::vector<std::string>& right) {
  return "All sub queries in a " + std::string(set_operation_name(kind)) +
         " must have the same return column names (left side " + quoted_list(left) + " != right side " +
         quoted_list(right) + ").";
}

// For `WITH a, b AS c, a.x` the result is [a]: the second item has an alias and the third is not a
// plain variable. A null first clause gives an empty list.
std::vector<std::string> subquery_imported_variables(const Clause* first_clause, bool imports_through_with) {
  std::vector<std::string> out;
  if (!imports_through_with || first_clause == nullptr) return out;
  const auto* with = first_clause->as<WithClause>();
  if (with == nullptr) return out;
  for (const ReturnItem& item : with->items) {
    if (item.alias) continue;
    if (const auto* variable = item.expression.as<expr::Variable>()) out.push_back(variable->name);
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher
