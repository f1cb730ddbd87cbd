/*
 * Answers questions about a graph's indexes and property names, and restamps the persisted indexes
 * after a change count is given. A composite lookup expands each value into the keys it may be
 * stored under and probes the index with the combinations. It gives none when the index cannot
 * settle the answer, and an empty list when it can and nothing matches. Where a type is given, the
 * name checks follow its field aliases first.
 */
#include "graph/dir_graph/index_predicates.hpp"

#include <algorithm>
#include <numeric>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

constexpr std::size_t kMaxCombinations = 64;

// Whether some visible key list holds, at `position`, a text that reads as a date or a date-time.
bool date_like_text_at(const CompositeIndex& index, std::size_t position) {
  bool found = false;
  // The callback returns true to go on, so the walk ends at the first match; a key list too short
  // for the position is passed over.
  index.for_each_entry([&](const ValueList& key, const NodeList&) {
    if (key.size() <= position) return true;
    const Value& v = key[position];
    found = v.is(datatypes::ValueKind::String) && parses_as_datetime_or_date(v.as_string());
    return !found;
  });
  return found;
}

bool names_type_or_name(std::string_view name) { return names_node_type(name) || name == "name"; }

}  // namespace

std::optional<NodeList> lookup_composite_index(const DirGraph& graph, std::string_view type,
                                               std::span<const std::string> properties, std::span<const Value> values) {
  if (properties.size() != values.size()) return std::nullopt;
  for (const std::string& name : properties) {
    if (is_type_property_name(graph, type, name)) return std::nullopt;
  }
  // The table is keyed by sorted names, so names and values are reordered together: properties b,
  // a with values 1, 2 become a, b with 2, 1. The second call finds them sorted and goes straight
  // on.
  if (!std::is_sorted(properties.begin(), properties.end())) {
    std::vector<std::size_t> order(properties.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return properties[a] < properties[b]; });
    std::vector<std::string> sorted_names;
    std::vector<Value> sorted_values;
    for (std::size_t i : order) {
      sorted_names.push_back(properties[i]);
      sorted_values.push_back(values[i]);
    }
    return lookup_composite_index(graph, type, sorted_names, sorted_values);
  }
  const CompositeIndexTable& composites = DirGraphBuilder::indexes(graph).composite_indices;
  auto found = composites.find(CompositeIndexKey{std::string(type), {properties.begin(), properties.end()}});
  if (found == composites.end()) return std::nullopt;
  const CompositeIndex& index = found->second;
  // The index is walked only for a position whose value is a date or date-time; one date-like text
  // found there withdraws the whole answer.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (is_date_time_value(values[i]) && date_like_text_at(index, i)) return std::nullopt;
  }
  std::vector<std::vector<Value>> expanded;
  std::size_t product = 1;
  for (const Value& value : values) {
    auto keys = equality_lookup_keys(value);
    if (!keys) return std::nullopt;
    // The bound is checked after each value: with three keys per value, three properties make 27
    // probes and a fourth would make 81, which is refused. A value with no keys makes the product
    // 0, so nothing is probed.
    product *= keys->size();
    if (product > kMaxCombinations) return std::nullopt;
    expanded.push_back(std::move(*keys));
  }
  NodeList nodes;
  ValueList key(values.size());
  // Combination m takes at position j the element (m / s_j) mod n_j; the last position varies fastest.
  for (std::size_t m = 0; m < product; ++m) {
    // With 2 and 3 keys and m = 4, position 1 takes element 4 mod 3 = 1, leaving 4 / 3 = 1, and
    // position 0 takes 1 mod 2 = 1.
    std::size_t rest = m;
    for (std::size_t j = values.size(); j-- > 0;) {
      key[j] = expanded[j][rest % expanded[j].size()];
      rest /= expanded[j].size();
    }
    if (const NodeList* list = index.get(key)) nodes.insert(nodes.end(), list->begin(), list->end());
  }
  dedup_node_ids(nodes);
  return nodes;
}

bool has_composite_index(const DirGraph& graph, std::string_view type, std::span<const std::string> properties) {
  return DirGraphBuilder::indexes(graph).composite_indices.contains(
      composite_key(std::string(type), {properties.begin(), properties.end()}));
}

std::vector<std::string> graph_indexed_properties_of_type(const DirGraph& graph, std::string_view type) {
  const GraphIndexes& indexes = DirGraphBuilder::indexes(graph);
  std::vector<std::string> names;
  for (const auto& [key, index] : indexes.property_indices) {
    if (key.node_type == type) names.push_back(key.property);
  }
  for (const auto& [key, index] : indexes.persisted_equality) {
    if (key.node_type == type) names.push_back(key.property);
  }
  for (const auto& [key, index] : indexes.range_indices) {
    if (key.node_type == type) names.push_back(key.property);
  }
  // One property may have both an equality and a range index; sorting brings the repeats together,
  // which unique needs to drop them. Composite indexes are not listed.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<std::string> secondary_label_index_warning(const DirGraph& graph, std::string_view name) {
  const GraphStore& store = DirGraphBuilder::store(graph);
  const Catalog& catalog = DirGraphBuilder::catalog(graph);
  // Each early return is a case without a warning: the graph has no secondary labels, the name is
  // not one of them, or it is a node type as well.
  if (!store.has_secondary_labels) return std::nullopt;
  if (!store.secondary_labels.contains(InternedKey::from_name(name))) return std::nullopt;
  if (storage::disk::type_indices_get(*store.type_indices, name).has_value()) return std::nullopt;
  // A declared node schema makes the name a node type even before any node of it exists.
  if (catalog.schema_definition && catalog.schema_definition->node_schemas.contains(name)) return std::nullopt;
  std::string text = "'";
  text += name;
  text +=
      "' is a secondary label, not a node type: property indexes are keyed by primary type, so this index would "
      "never be consulted. MATCH (n:";
  text += name;
  text += ") already resolves through the secondary-label candidate index; create property indexes on the nodes' "
          "primary type instead.";
  return text;
}

bool is_type_property_name(const DirGraph& graph, std::string_view node_type, std::string_view property) {
  return names_node_type(resolve_field_alias(graph, node_type, property));
}

bool is_stored_property_name(const DirGraph& graph, std::optional<std::string_view> node_type,
                             std::string_view requested, std::string_view candidate) {
  std::string_view b = candidate;
  if (node_type) {
    const std::string_view a = resolve_field_alias(graph, *node_type, requested);
    if (names_node_type(a)) return false;
    // A request that resolves to name is served by nothing but the property spelled exactly as
    // requested.
    if (a == "name") return candidate == requested;
    b = resolve_field_alias(graph, *node_type, candidate);
  } else if (names_type_or_name(requested)) {
    return false;
  }
  return !names_type_or_name(b);
}

// Like the accessors below, this hands out a reference into the graph's own tables: copy the keys
// before a loop that builds or drops indexes, since those change the table being walked.
const PropertyIndexTable& graph_property_indices(const DirGraph& graph) noexcept {
  return DirGraphBuilder::indexes(graph).property_indices;
}
const CompositeIndexTable& graph_composite_indices(const DirGraph& graph) noexcept {
  return DirGraphBuilder::indexes(graph).composite_indices;
}
const RangeIndexTable& graph_range_indices(const DirGraph& graph) noexcept {
  return DirGraphBuilder::indexes(graph).range_indices;
}
const UniqueIndexTable& graph_unique_indices(const DirGraph& graph) noexcept {
  return DirGraphBuilder::indexes(graph).unique_indices;
}
const PersistedEqualityIndexes& graph_persisted_equality(const DirGraph& graph) noexcept {
  return DirGraphBuilder::indexes(graph).persisted_equality;
}
bool graph_index_builds_deferred(const DirGraph& graph) noexcept {
  return DirGraphBuilder::indexes(graph).defer_index_builds;
}
const storage::disk::GlobalIndexCache& graph_persisted_global(const DirGraph& graph) noexcept {
  return DirGraphBuilder::indexes(graph).persisted_global;
}
void mark_graph_persisted_indexes_fresh(DirGraph& graph, std::uint64_t index_changes) {
  GraphIndexes& indexes = DirGraphBuilder::indexes(graph);
  // Both records are stamped with the same change count, so they stay in step.
  indexes.persisted_since = index_changes;
  indexes.persisted_global.renew_indexed(index_changes);
}

}  // namespace tessel::graph::dir_graph
