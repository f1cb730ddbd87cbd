#pragma once

#include <cstddef>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/cypher_error_class.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// What a query part will return, known before it runs: the column names of a RETURN (through the arms of a
// UNION / INTERSECT / EXCEPT, which must agree), the names a CALL { } body imports, and the variables an
// ORDER BY still reads after a projection.
namespace tessel::graph::languages::cypher {

// Whether the item is a bare `*` (every name in scope), not an expression under an alias.
bool is_star_item(const ReturnItem& item);

// Appends `name` unless the list holds it already.
void push_unique_name(std::vector<std::string>& names, std::string_view name);

// The columns of a RETURN or WITH: each explicit item under its alias or its rendered expression, once; a `*`
// stands, at its place, for the scope names (in scope order) that no explicit item names.
std::vector<std::string> projection_column_names(const std::vector<ReturnItem>& items,
                                                 const std::vector<std::string>& scope);

// The columns of the first RETURN of `clauses`, with the scope grown clause by clause from `initial_names`;
// `kept_across_with` stay in scope after every WITH. No RETURN (or a set operation first): no columns. Fails
// only through a nested CALL { } body whose arms disagree.
std::expected<std::vector<std::string>, error::ClassedText> query_output_columns(
    const std::vector<Clause>& clauses, const std::vector<std::string>& initial_names,
    const std::vector<std::string>& kept_across_with);

// Grows `scope` by the names one clause (other than RETURN and a set operation) brings into it. Fails only
// through a nested CALL { } body whose arms disagree.
std::expected<void, std::string> grow_clause_scope(const Clause& clause, std::vector<std::string>& scope,
                                                   const std::vector<std::string>& kept_across_with);

// Grows `scope` by the names a MATCH's patterns and named paths bring into it, and replaces it by what a WITH's
// items pass on (with the names kept across every WITH).
void grow_match_scope(const std::vector<Pattern>& patterns, const std::vector<PathAssignment>& path_assignments,
                      std::vector<std::string>& scope);
void grow_with_scope(const std::vector<ReturnItem>& items, std::vector<std::string>& scope,
                     const std::vector<std::string>& kept_across_with);
// Grows `scope` by the names a procedure CALL's YIELD items bring into it (each under its alias, if any).
void grow_call_scope(const std::vector<YieldItem>& yield_items, std::vector<std::string>& scope);
// Grows `scope` by the columns a CALL { } body returns, the body starting from the names `import` gives it out of
// `scope`. Fails only where the body's arms disagree on their columns.
std::expected<void, std::string> grow_subquery_scope(const SubqueryImport& import, const CypherQuery& body,
                                                     std::vector<std::string>& scope);

// Grows `scope` by one list element: a clause as `query_output_columns` grows it, a RETURN replacing it by its
// columns. A list of another kind of step supplies its own overload, found by argument lookup.
std::expected<void, std::string> grow_scope_by(const Clause& clause, std::vector<std::string>& scope,
                                               const std::vector<std::string>& kept_across_with);

// The names in scope just before `clauses[position]`, grown as `query_output_columns` grows them; a step that
// is not a clause adds none.
template <typename Steps>
std::expected<std::vector<std::string>, error::ClassedText> scope_before_clause(
    const Steps& clauses, std::size_t position, const std::vector<std::string>& initial_names,
    const std::vector<std::string>& kept_across_with) {
  std::vector<std::string> scope;
  for (const std::string& name : initial_names) push_unique_name(scope, name);
  for (std::size_t i = 0; i < position && i < clauses.size(); ++i)
    if (auto grown = grow_scope_by(clauses[i], scope, kept_across_with); !grown)
      return std::unexpected(error::ClassedText(std::move(grown.error())));
  return scope;
}

// The same, with every UNION / INTERSECT / EXCEPT arm required to return the left side's names in the same
// order; otherwise the mismatch text naming the set operation and both lists, a semantic error.
std::expected<std::vector<std::string>, error::ClassedText> union_output_columns(
    const std::vector<Clause>& clauses, const std::vector<std::string>& initial_names,
    const std::vector<std::string>& kept_across_with);

// The text refusing a set operation whose two sides return different column names.
std::string set_operation_column_mismatch(SetOperationKind kind, const std::vector<std::string>& left,
                                         const std::vector<std::string>& right);

// The names a subquery body takes from the outer row through its leading WITH: the plain variables listed
// without alias, in item order. Empty when `imports_through_with` is false or the clause is not a WITH.
std::vector<std::string> subquery_imported_variables(const Clause* first_clause, bool imports_through_with);

// The sort items of a clause that is an ORDER BY; none for any other. A plan's steps answer the same through
// their own overload.
inline const std::vector<OrderItem>* sort_items_of(const Clause& clause) {
  const auto* order = clause.as<OrderByClause>();
  return order != nullptr ? &order->items : nullptr;
}

// The variables the sort keys of an ORDER BY directly after `position` read (sorted); empty otherwise.
template <typename Steps>
std::vector<std::string> order_by_variables_after(const Steps& clauses, std::size_t position) {
  std::set<std::string> names;
  if (position + 1 < clauses.size()) {
    if (const std::vector<OrderItem>* items = sort_items_of(clauses[position + 1])) {
      for (const OrderItem& item : *items) collect_variables(*item.expression, names);
    }
  }
  return {names.begin(), names.end()};
}

}  // namespace tessel::graph::languages::cypher
