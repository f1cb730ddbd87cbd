#include "graph/languages/cypher/planner/fused_sort_keys.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using Names = std::set<std::string>;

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
    // A form that reads through patterns or partitions reads more than its names tell.
    Names read;
    if (collect_variables_beyond_row(chosen, read)) return std::nullopt;
    // An aliased column's value is what the ORDER BY reads under that name, whatever its expression reads.
    const bool by_alias = at && items[*at].alias.has_value();
    if (!by_alias) {
      if (std::any_of(read.begin(), read.end(), [&](const std::string& n) { return aliases.contains(n); }))
        return std::nullopt;
    }
    keys.push_back(FusedSortKey{chosen, item.ascending, effective_nulls(item), at});
  }
  return keys;
}

}  // namespace tessel::graph::languages::cypher::planner
