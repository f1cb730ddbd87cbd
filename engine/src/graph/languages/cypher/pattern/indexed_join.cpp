#include "graph/languages/cypher/pattern/indexed_join.hpp"

#include <algorithm>
#include <cmath>

#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/property_conditions.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::pattern {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

constexpr std::uint8_t temporal_bit(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::DateTime: return 1;
    case ValueKind::Timestamp: return 2;
    case ValueKind::ZonedDateTime: return 4;
    default: return 0;
  }
}

// The single node element of a pattern that the table can serve, with its one row-dependent condition.
struct JoinableNode {
  const NodePattern* node = nullptr;
  const std::string* property = nullptr;
  const PropertyMatcher* condition = nullptr;
};

std::optional<JoinableNode> joinable_node(const Pattern& pattern) {
  if (pattern.elements.size() != 1) return std::nullopt;
  const auto* node = std::get_if<NodePattern>(&pattern.elements.front().v);
  if (node == nullptr || !node->variable || !node->node_type || !node->extra_labels.empty() || node->alt_labels ||
      !node->label_params.empty() || !node->properties || node->properties->size() != 1)
    return std::nullopt;
  const auto& [property, condition] = *node->properties->begin();
  if (!std::holds_alternative<matcher::EqualsVar>(condition.v) &&
      !std::holds_alternative<matcher::EqualsNodeProp>(condition.v))
    return std::nullopt;
  return JoinableNode{node, &property, &condition};
}

}  // namespace

Value indexed_join_key(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId: return Value::int64(static_cast<std::int64_t>(value.as_unique_id()));
    case ValueKind::Float64: {
      // Only doubles strictly inside the Int64 range convert exactly; 2^63 itself does not fit.
      constexpr double kTwo63 = 9223372036854775808.0;
      const double d = value.as_float64();
      if (std::trunc(d) == d && d >= -kTwo63 && d < kTwo63) return Value::int64(static_cast<std::int64_t>(d));
      return value;
    }
    default: return value;
  }
}

std::optional<IndexedJoinTable> build_indexed_join_table(const dir_graph::DirGraph& graph, const Pattern& pattern,
                                                         std::size_t incoming_rows, std::uint64_t max_bytes) {
  if (incoming_rows < kIndexedJoinMinRows) return std::nullopt;
  const auto joinable = joinable_node(pattern);
  if (!joinable) return std::nullopt;
  const std::string& label = *joinable->node->node_type;
  // The id and title have their own indexes, which the matcher reaches per row at the cost of a lookup.
  const std::string_view canonical = dir_graph::resolve_field_alias(graph, label, *joinable->property);
  if (canonical == "id" || canonical == "title") return std::nullopt;
  if (dir_graph::has_property_index(graph, label, *joinable->property)) return std::nullopt;
  const std::vector<NodeIndex> members = dir_graph::nodes_with_label(graph, label);
  if (members.empty()) return std::nullopt;

  IndexedJoinTable table;
  table.variable = *joinable->node->variable;
  table.label = label;
  table.property = *joinable->property;
  table.condition = joinable->condition;
  table.nodes_by_value.reserve(members.size());
  // Each node costs its index; each new key its value, its list and its slot in the map.
  constexpr std::uint64_t kKeyOverhead = sizeof(Value) + sizeof(std::vector<NodeIndex>) + 16;
  std::uint64_t bytes = members.size() * (sizeof(NodeIndex) + 1);
  for (const NodeIndex node : members) {
    const auto view = storage::storage_node_view(graph_backend(graph), node);
    if (!view) continue;
    Value stored = dir_graph::node_property_by_name(graph, *view, *joinable->property);
    if (stored.is_null()) continue;
    switch (stored.kind()) {
      case ValueKind::Float64:
        if (std::isnan(stored.as_float64())) continue;
        break;
      case ValueKind::List:
      case ValueKind::Map: return std::nullopt;
      case ValueKind::String:
        table.has_strings = true;
        if (stored.as_string().starts_with('[')) table.has_list_like_strings = true;
        break;
      default: table.temporal_kinds |= temporal_bit(stored.kind()); break;
    }
    auto [entry, added] = table.nodes_by_value.try_emplace(indexed_join_key(stored));
    if (added) {
      bytes += kKeyOverhead + executor::estimated_value_bytes(entry->first);
      if (bytes > max_bytes) return std::nullopt;
    }
    entry->second.push_back(node);
  }
  // The primary type's nodes come in type-index order and secondary members after them; the matcher yields
  // its candidates ascending, and the join keeps that order.
  for (auto& [key, nodes] : table.nodes_by_value)
    if (!std::is_sorted(nodes.begin(), nodes.end())) std::sort(nodes.begin(), nodes.end());
  return table;
}

Outcome<IndexedJoinAnswer> indexed_join_candidates(const IndexedJoinTable& table, const PatternMatcher& m) {
  static const executor::ResultRow kEmptyRow;
  const executor::ResultRow& row = m.row != nullptr ? *m.row : kEmptyRow;
  // A row that fixes the node already is answered by the matcher, which keeps to that node.
  if (row.node(table.variable) || row.value(table.variable) != nullptr) return IndexedJoinFallBack{};
  auto wanted = condition_value(m, *table.condition);
  if (!wanted) return executor::fail(std::move(wanted.error()));
  if (!*wanted) return std::span<const NodeIndex>();
  const Value& probe = **wanted;
  switch (probe.kind()) {
    case ValueKind::Null: return std::span<const NodeIndex>();
    case ValueKind::Float64:
      if (std::isnan(probe.as_float64())) return std::span<const NodeIndex>();
      break;
    case ValueKind::String:
      // A text equals a one-element list written as text, and an instant it spells: neither has the key of
      // the text itself. Any stored instant sends every text to the matcher, whatever date forms it reads.
      if (table.has_list_like_strings || probe.as_string().starts_with('[') || table.temporal_kinds != 0)
        return IndexedJoinFallBack{};
      break;
    case ValueKind::DateTime:
    case ValueKind::Timestamp:
    case ValueKind::ZonedDateTime:
      // Instants of different kinds are equal on one time line, and a text can spell an instant.
      if (table.has_strings || (table.temporal_kinds & ~temporal_bit(probe.kind())) != 0) return IndexedJoinFallBack{};
      break;
    // A node value equals a stored reference to it.
    case ValueKind::Node: return IndexedJoinFallBack{};
    default: break;
  }
  const auto it = table.nodes_by_value.find(indexed_join_key(probe));
  if (it == table.nodes_by_value.end()) return std::span<const NodeIndex>();
  return std::span<const NodeIndex>(it->second);
}

}  // namespace tessel::graph::languages::cypher::pattern
