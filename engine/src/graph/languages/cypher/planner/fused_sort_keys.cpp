#include "graph/languages/cypher/planner/fused_sort_keys.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/predicate_parts.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using Names = std::set<std::string>;

// The names an expression reads from its row, with the variables that comprehensions, quantifiers and reduce
// bind for their bodies left out. Subqueries, pattern comprehensions and window functions read through
// patterns and partitions this walk does not follow: such an expression is `opaque`.
struct NameReads {
  Names names;
  bool opaque = false;
};

void read_names(const Expression& e, const Names& bound, NameReads& out);

void read_name(const std::string& name, const Names& bound, NameReads& out) {
  if (!bound.contains(name)) out.names.insert(name);
}

Names with_bound(const Names& bound, std::initializer_list<std::string_view> more) {
  Names inner = bound;
  for (std::string_view name : more) inner.emplace(name);
  return inner;
}

void read_names(const Predicate& p, const Names& bound, NameReads& out) {
  if (const auto* check = p.as<pred::LabelCheck>()) return read_name(check->variable, bound, out);
  // An EXISTS reads through patterns this walk does not follow.
  if (p.as<pred::Exists>() != nullptr) {
    out.opaque = true;
    return;
  }
  for_each_predicate_part(
      p, [&](const Expression& e) { read_names(e, bound, out); },
      [&](const Predicate& part) { read_names(part, bound, out); });
}

void read_names(const Expression& e, const Names& bound, NameReads& out) {
  if (const auto* v = e.as<expr::Variable>()) return read_name(v->name, bound, out);
  if (const auto* p = e.as<expr::PropertyAccess>()) return read_name(p->variable, bound, out);
  if (const auto* m = e.as<expr::MapProjection>()) {
    read_name(m->variable, bound, out);
    for (const expr::MapProjectionItem& item : m->items)
      if (const auto* alias = std::get_if<expr::MapProjectionItem::Alias>(&item.v)) read_names(*alias->expr, bound, out);
    return;
  }
  if (const auto* c = e.as<expr::ListComprehension>()) {
    read_names(*c->list_expr, bound, out);
    const Names inner = with_bound(bound, {c->variable});
    if (c->filter) read_names(**c->filter, inner, out);
    if (c->map_expr) read_names(**c->map_expr, inner, out);
    return;
  }
  if (const auto* q = e.as<expr::QuantifiedList>()) {
    read_names(*q->list_expr, bound, out);
    read_names(*q->filter, with_bound(bound, {q->variable}), out);
    return;
  }
  if (const auto* r = e.as<expr::Reduce>()) {
    read_names(*r->init, bound, out);
    read_names(*r->list_expr, bound, out);
    read_names(*r->body, with_bound(bound, {r->accumulator, r->variable}), out);
    return;
  }
  if (const auto* c = e.as<expr::Case>()) {
    if (c->operand) read_names(**c->operand, bound, out);
    for (const auto& [condition, result] : c->when_clauses) {
      if (const auto* test = std::get_if<Owned<Predicate>>(&condition.v)) read_names(**test, bound, out);
      else read_names(*std::get<Owned<Expression>>(condition.v), bound, out);
      read_names(*result, bound, out);
    }
    if (c->else_expr) read_names(**c->else_expr, bound, out);
    return;
  }
  if (const auto* p = e.as<expr::PredicateExpr>()) return read_names(*p->predicate, bound, out);
  if (e.as<expr::CountSubquery>() || e.as<expr::PatternComprehension>() || e.as<expr::WindowFunction>()) {
    out.opaque = true;
    return;
  }
  for_each_subexpression(e, [&](const Expression& child) { read_names(child, bound, out); });
}

// The names a key may not read: every RETURN alias, except one that only renames a variable to itself
// (`n AS n`), under which the projected row and the row before it hold the same value.
Names shadowing_aliases(const std::vector<ReturnItem>& items) {
  Names aliases;
  for (const ReturnItem& item : items) {
    if (!item.alias) continue;
    const auto* v = item.expression.as<expr::Variable>();
    if (v == nullptr || v->name != *item.alias) aliases.insert(*item.alias);
  }
  return aliases;
}

// The RETURN item an ORDER BY key names: a variable naming an alias, or an unaliased item of the same
// expression. Only a variable is looked up among aliases: a property access reads the variable's binding
// even where a column carries the key's text as its alias.
std::optional<std::uint64_t> named_item(const Expression& key, const std::vector<ReturnItem>& items) {
  const auto* variable = key.as<expr::Variable>();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ReturnItem& item = items[i];
    if (item.alias ? (variable != nullptr && *item.alias == variable->name) : item.expression == key) return i;
  }
  return std::nullopt;
}

}  // namespace

NullsOrder effective_nulls(const OrderItem& item) {
  if (item.nulls) return *item.nulls;
  return item.ascending ? NullsOrder::Last : NullsOrder::First;
}

std::optional<std::vector<FusedSortKey>> build_fused_sort_keys(const std::vector<OrderItem>& order,
                                                               const std::vector<ReturnItem>& items) {
  if (order.empty()) return std::nullopt;
  const Names aliases = shadowing_aliases(items);
  std::vector<FusedSortKey> keys;
  keys.reserve(order.size());
  for (const OrderItem& item : order) {
    const std::optional<std::uint64_t> at = named_item(*item.expression, items);
    const Expression& chosen = at ? items[*at].expression : *item.expression;
    if (contains_aggregate(chosen)) return std::nullopt;
    NameReads reads;
    read_names(chosen, {}, reads);
    if (reads.opaque) return std::nullopt;
    // An aliased column's value is what the ORDER BY reads under that name, whatever its expression reads.
    const bool by_alias = at && items[*at].alias.has_value();
    if (!by_alias) {
      if (std::any_of(reads.names.begin(), reads.names.end(), [&](const std::string& n) { return aliases.contains(n); }))
        return std::nullopt;
    }
    if (at && !by_alias) {
      // The column was computed from the row before the RETURN, where the ORDER BY reads the projected row:
      // a name read only in a nested body is not carried there, so the two could differ.
      Names carried;
      collect_variables(chosen, carried);
      if (!std::includes(carried.begin(), carried.end(), reads.names.begin(), reads.names.end())) return std::nullopt;
    }
    keys.push_back(FusedSortKey{chosen, item.ascending, effective_nulls(item), at});
  }
  return keys;
}

}  // namespace tessel::graph::languages::cypher::planner
