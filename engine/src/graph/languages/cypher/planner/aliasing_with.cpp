/*
 * Removes a WITH that only renames or computes values row by row, by writing its expressions into
 * the clauses that read its names. Both rewrites pick the first plain WITH, build a map from its
 * column names to their expressions, and substitute that map into a copy of the later steps. The
 * plan is changed only in replace_tail, after everything has succeeded; an empty optional at any
 * earlier stage leaves it as it was. One rewrite handles a RETURN directly after the WITH, the
 * other a RETURN that follows the WITH's own ORDER BY, SKIP or LIMIT.
 */
#include "graph/languages/cypher/planner/aliasing_with.hpp"

#include <algorithm>
#include <set>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/planner/variables.hpp"
#include "graph/storage/backend_capabilities.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// Tells whether an expression may be copied to wherever its alias is read; an alias read twice is
// then written out twice. Operators pass only if their operands do, so `n.age + 1` passes while a
// list literal does not.
bool is_foldable(const Expression& e, bool subqueries_foldable) {
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::PropertyAccess> || std::is_same_v<T, expr::Variable> ||
                      std::is_same_v<T, expr::Literal> || std::is_same_v<T, expr::Parameter>) {
          return true;
        } else if constexpr (std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                             std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                             std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>) {
          return is_foldable(*x.left, subqueries_foldable) && is_foldable(*x.right, subqueries_foldable);
        } else if constexpr (std::is_same_v<T, expr::Negate>) {
          return is_foldable(*x.operand, subqueries_foldable);
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          // Only these three functions may be copied, without DISTINCT and with arguments that
          // pass too; a call to any other function keeps the WITH.
          if (x.distinct || (x.name != "text_bm25" && x.name != "text_score" && x.name != "vector_score")) return false;
          return std::all_of(x.args.begin(), x.args.end(),
                             [&](const Expression& a) { return is_foldable(a, subqueries_foldable); });
        } else if constexpr (std::is_same_v<T, expr::CountSubquery>) {
          return subqueries_foldable && !x.where_clause;
        } else {
          return false;
        }
      },
      e.v);
}

bool is_plain_item(const ReturnItem& item) {
  return !contains_aggregate(item.expression) && item.expression.as<expr::WindowFunction>() == nullptr;
}

// The first WITH that computes one row per row: no DISTINCT, WHERE, group cap, aggregate or window.
std::optional<std::size_t> first_plain_with(const std::vector<PlanStep>& clauses) {
  // A WITH that fails the test is skipped, not a reason to stop: in MATCH, WITH DISTINCT, WITH,
  // RETURN the answer is 2 if the second WITH is plain. The callers try only the one found here.
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const KeptProjection with = clauses[i].kept_with();
    if (!with || with->distinct || with->having != nullptr || clauses[i].group_limit ||
        !std::all_of(with->items.begin(), with->items.end(), is_plain_item))
      continue;
    return i;
  }
  return std::nullopt;
}

bool is_cap_clause(const PlanStep& clause) {
  return clause.keeps<OrderByClause>() || clause.keeps<SkipClause>() ||
         clause.keeps<LimitClause>();
}

// Every variable the later clauses read: RETURN items, sort keys and the counts of SKIP and LIMIT.
std::set<std::string> later_variables(const std::vector<PlanStep>& clauses, std::size_t from) {
  // Other kinds of step add no names. Both rewrites below allow only RETURN, ORDER BY, SKIP and
  // LIMIT after the WITH, so none goes unseen there.
  std::set<std::string> names;
  for (std::size_t j = from; j < clauses.size(); ++j) {
    if (const KeptProjection ret = clauses[j].kept_return()) {
      for (const ReturnItem& item : ret->items) collect_variables(item.expression, names);
      if (ret->having) collect_predicate_variables(*ret->having, names);
    } else if (const KeptOrder order = clauses[j].kept_order()) {
      for (const OrderItem& item : order->items) collect_variables(*item.expression, names);
    } else if (const Expression* skip = clauses[j].kept_skip()) {
      collect_variables(*skip, names);
    } else if (const Expression* limit = clauses[j].kept_limit()) {
      collect_variables(*limit, names);
    }
  }
  return names;
}

template <typename Node>
std::optional<Expression> substituted_binary(const Node& x, const WithAliasMap& map) {
  auto left = substitute_expression(*x.left, map);
  if (!left) return std::nullopt;
  auto right = substitute_expression(*x.right, map);
  if (!right) return std::nullopt;
  return Expression{Node{Owned<Expression>(std::move(*left)), Owned<Expression>(std::move(*right))}};
}

std::optional<std::vector<Expression>> substituted_list(const std::vector<Expression>& items, const WithAliasMap& map) {
  std::vector<Expression> out;
  out.reserve(items.size());
  for (const Expression& item : items) {
    auto e = substitute_expression(item, map);
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
  }
  return out;
}

// A RETURN whose items aggregate or are DISTINCT resolves ORDER BY keys against its own columns; a key written
// through the WITH's expression would no longer name a column there.
bool groups_rows(const ProjectionParts& ret) {
  return ret.distinct || std::any_of(ret.items.begin(), ret.items.end(),
                                     [](const ReturnItem& item) { return contains_aggregate(item.expression); });
}

// Drops the step at `position` as well, which is how the WITH itself disappears. The tail must own
// its steps, since the erase destroys the ones it was made from.
void replace_tail(std::vector<PlanStep>& clauses, std::size_t position, std::vector<PlanStep> tail) {
  clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(position), clauses.end());
  for (PlanStep& clause : tail) clauses.push_back(std::move(clause));
}

bool subqueries_foldable(const PassContext& context) {
  return !storage::storage_columns_mapped(graph_backend(context.graph));
}

}  // namespace

std::optional<WithAliasMap> build_with_alias_map(const std::vector<PlanStep>& clauses, std::size_t position,
                                                 bool subqueries_foldable) {
  // A position past the end yields an empty projection and so no map.
  const KeptProjection with =
      position < clauses.size() ? clauses[position].kept_with() : KeptProjection();
  if (!with) return std::nullopt;
  std::set<std::string> bound;
  for (std::size_t j = 0; j < position; ++j) clause_bound_variables(clauses[j], bound);
  WithAliasMap map;
  bool aliasing = false;
  for (const ReturnItem& item : with->items) {
    if (!is_foldable(item.expression, subqueries_foldable)) return std::nullopt;
    std::set<std::string> read;
    collect_variables(item.expression, read);
    // std::includes needs both ranges sorted, which std::set guarantees. An expression reading a
    // name that no earlier clause is known to bind declines.
    if (!std::includes(bound.begin(), bound.end(), read.begin(), read.end())) return std::nullopt;
    const auto* variable = item.expression.as<expr::Variable>();
    if (!item.alias && variable == nullptr) return std::nullopt;
    const std::string name = item.alias ? *item.alias : variable->name;
    // Passing a variable on under its own name is no alias. A new name must not already be bound
    // before the WITH, because without the WITH that earlier meaning would be in scope again.
    if (variable == nullptr || variable->name != name) {
      if (bound.contains(name)) return std::nullopt;
      aliasing = true;
    }
    map.insert_or_assign(name, item.expression);
  }
  // `WITH n, m` only passes names on and gives no map; `WITH n, n.age AS a` gives n -> n and a ->
  // n.age.
  if (!aliasing) return std::nullopt;
  // The WITH hides names it does not pass on, and removing it would bring them back. For `MATCH
  // (n) WITH n.age AS a RETURN n`, n is bound earlier but missing from the map, so the fold
  // declines.
  for (const std::string& name : later_variables(clauses, position + 1))
    if (bound.contains(name) && !map.contains(name)) return std::nullopt;
  return map;
}

// Rebuilds the expression with the aliases replaced, or gives nothing if any part cannot be
// rewritten. An inserted expression is not searched again: its names already belong to the scope
// before the WITH.
std::optional<Expression> substitute_expression(const Expression& e, const WithAliasMap& map) {
  return std::visit(
      [&](const auto& x) -> std::optional<Expression> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::Variable>) {
          const auto it = map.find(x.name);
          return it != map.end() ? it->second : e;
        } else if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
          const auto it = map.find(x.variable);
          if (it == map.end()) return e;
          // A property access holds a variable's name, not an expression, so the alias must stand
          // for a variable. After `WITH n AS p`, `p.age` becomes `n.age`; after `WITH n.x AS p` it
          // declines.
          const auto* target = it->second.template as<expr::Variable>();
          if (target == nullptr) return std::nullopt;
          return Expression{expr::PropertyAccess{target->name, x.property}};
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          // The same rule for the form that holds an expression: without this check the recursion
          // below would put a computed value under the property access.
          if (const auto* variable = x.expr->template as<expr::Variable>()) {
            const auto it = map.find(variable->name);
            if (it != map.end() && it->second.template as<expr::Variable>() == nullptr) return std::nullopt;
          }
          auto inner = substitute_expression(*x.expr, map);
          if (!inner) return std::nullopt;
          return Expression{expr::ExprPropertyAccess{Owned<Expression>(std::move(*inner)), x.property}};
        } else if constexpr (std::is_same_v<T, expr::Literal> || std::is_same_v<T, expr::Parameter> ||
                             std::is_same_v<T, expr::Star>) {
          // The star in `count(*)` can stay, because a plain WITH passes on one row for each row
          // it gets.
          return e;
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          auto args = substituted_list(x.args, map);
          if (!args) return std::nullopt;
          return Expression{expr::FunctionCall{x.name, std::move(*args), x.distinct}};
        } else if constexpr (std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                             std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                             std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>) {
          return substituted_binary(x, map);
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          auto target = substitute_expression(*x.expr, map);
          if (!target) return std::nullopt;
          auto index = substitute_expression(*x.index, map);
          if (!index) return std::nullopt;
          return Expression{expr::IndexAccess{Owned<Expression>(std::move(*target)), Owned<Expression>(std::move(*index))}};
        } else if constexpr (std::is_same_v<T, expr::Negate> || std::is_same_v<T, expr::IsNull> ||
                             std::is_same_v<T, expr::IsNotNull>) {
          auto operand = substitute_expression(*x.operand, map);
          if (!operand) return std::nullopt;
          return Expression{T{Owned<Expression>(std::move(*operand))}};
        } else if constexpr (std::is_same_v<T, expr::ListLiteral>) {
          auto items = substituted_list(x.items, map);
          if (!items) return std::nullopt;
          return Expression{expr::ListLiteral{std::move(*items)}};
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          expr::MapLiteral out;
          for (const auto& [key, value] : x.entries) {
            auto v = substitute_expression(value, map);
            if (!v) return std::nullopt;
            out.entries.emplace_back(key, std::move(*v));
          }
          return Expression{std::move(out)};
        } else {
          // Anything not listed stops the whole rewrite. A count subquery can therefore be an
          // alias's value, but not appear in the clauses being rewritten.
          return std::nullopt;
        }
      },
      e.v);
}

std::optional<std::vector<PlanStep>> substitute_with_aliases(const std::vector<PlanStep>& clauses, const WithAliasMap& map) {
  std::vector<PlanStep> out;
  out.reserve(clauses.size());
  for (const PlanStep& clause : clauses) {
    if (const KeptProjection ret = clause.kept_return()) {
      if (ret->having != nullptr) return std::nullopt;
      StepProjection next;
      next.distinct = ret->distinct;
      for (const ReturnItem& item : ret->items) {
        // `*` depends on the names in scope, which change once the WITH is gone.
        if (item.expression.as<expr::Star>() != nullptr) return std::nullopt;
        // The column name is taken before substitution and stored as an explicit alias, so `RETURN
        // a` becomes `RETURN n.age AS a` and the result keeps its header.
        const std::string column = item.alias ? *item.alias : column_text(item.expression);
        // A column may reuse an alias's name only by returning that alias. In `RETURN a + 1 AS a
        // ORDER BY a` the sort key means the new column, but substitution would turn it into the
        // WITH's expression.
        if (map.contains(column)) {
          const auto* variable = item.expression.as<expr::Variable>();
          if (variable == nullptr || variable->name != column) return std::nullopt;
        }
        auto e = substitute_expression(item.expression, map);
        if (!e) return std::nullopt;
        next.items.push_back(ReturnItem{std::move(*e), column, std::nullopt});
      }
      out.push_back(return_step(std::move(next)));
      // The step is built anew, so its group cap has to be carried over.
      out.back().group_limit = clause.group_limit;
    } else if (const KeptOrder order = clause.kept_order()) {
      OrderByClause next;
      for (const OrderItem& item : order->items) {
        // A key that names a RETURN column outside the map stays as written: in `RETURN a AS b
        // ORDER BY b`, b is left alone.
        auto e = substitute_expression(*item.expression, map);
        if (!e) return std::nullopt;
        next.items.push_back(OrderItem{Owned<Expression>(std::move(*e)), item.ascending, item.nulls});
      }
      out.emplace_back(std::move(next));
    } else if (const Expression* skip = clause.kept_skip()) {
      auto e = substitute_expression(*skip, map);
      if (!e) return std::nullopt;
      out.emplace_back(SkipClause{std::move(*e)});
    } else if (const Expression* limit = clause.kept_limit()) {
      auto e = substitute_expression(*limit, map);
      if (!e) return std::nullopt;
      out.emplace_back(LimitClause{std::move(*e)});
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Turns `MATCH (n) WITH n.age AS a RETURN a ORDER BY a LIMIT 5` into `MATCH (n) RETURN n.age AS a
// ORDER BY n.age LIMIT 5`.
void fold_aliasing_with(Plan& query, const PassContext& context) {
  std::vector<PlanStep>& clauses = query.steps;
  const auto at = first_plain_with(clauses);
  if (!at || *at + 1 >= clauses.size()) return;
  const KeptProjection ret = clauses[*at + 1].kept_return();
  if (!ret || !std::all_of(clauses.begin() + static_cast<std::ptrdiff_t>(*at) + 2, clauses.end(), is_cap_clause))
    return;
  // A grouping or DISTINCT RETURN folds only as the last step: `RETURN count(a)` alone folds, but
  // with a LIMIT after it the plan stays.
  if (groups_rows(*ret) && *at + 2 < clauses.size()) return;
  const auto map = build_with_alias_map(clauses, *at, subqueries_foldable(context));
  if (!map) return;
  const std::vector<PlanStep> tail(clauses.begin() + static_cast<std::ptrdiff_t>(*at) + 1, clauses.end());
  auto substituted = substitute_with_aliases(tail, *map);
  if (!substituted) return;
  replace_tail(clauses, *at, std::move(*substituted));
}

// Turns `MATCH (n) WITH n, n.age AS a ORDER BY a LIMIT 5 RETURN n.name, a` into a RETURN of
// `n.name` and `n.age AS a`, followed by `ORDER BY n.age LIMIT 5`.
void hoist_terminal_return_over_with_top_k(Plan& query, const PassContext& context) {
  std::vector<PlanStep>& clauses = query.steps;
  const auto at = first_plain_with(clauses);
  // At least one step must stand between the WITH and the RETURN: with the WITH at index 1, the
  // plan needs four steps.
  if (!at || clauses.size() < *at + 3) return;
  const KeptProjection ret = clauses.back().kept_return();
  // The RETURN moves ahead of the caps, so it must give one row per row. `LIMIT 5 RETURN count(n)`
  // counts at most five rows; with the RETURN first it would count all of them.
  if (!ret || ret->distinct || ret->having != nullptr || !std::all_of(ret->items.begin(), ret->items.end(), is_plain_item))
    return;
  if (!std::all_of(clauses.begin() + static_cast<std::ptrdiff_t>(*at) + 1, clauses.end() - 1, is_cap_clause)) return;
  const auto map = build_with_alias_map(clauses, *at, subqueries_foldable(context));
  if (!map) return;
  std::vector<PlanStep> reordered;
  // Only the RETURN changes place. The caps keep their order among themselves, so a sort still
  // comes before the LIMIT that relies on it.
  reordered.push_back(clauses.back());
  reordered.insert(reordered.end(), clauses.begin() + static_cast<std::ptrdiff_t>(*at) + 1, clauses.end() - 1);
  auto substituted = substitute_with_aliases(reordered, *map);
  if (!substituted) return;
  replace_tail(clauses, *at, std::move(*substituted));
}

}  // namespace tessel::graph::languages::cypher::planner
