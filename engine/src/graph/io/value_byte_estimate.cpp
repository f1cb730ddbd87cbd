/*
 * Estimates a value's memory by walking it recursively: a fixed cost per value, plus what its
 * text, elements and entries hold. Maps, nodes and relationships share one walk over their
 * properties, which calls back into the public function for nested values. Sums that depend on the
 * data saturate, so a huge value cannot wrap round to a small estimate.
 */
#include "graph/io/value_byte_estimate.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::PropMap;
using datatypes::Value;
using datatypes::ValueKind;

constexpr std::uint64_t kValueBytes = 32;
constexpr std::uint64_t kNodeBytes = 40;
constexpr std::uint64_t kRelationshipBytes = 72;
constexpr std::uint64_t kPathBytes = 48;

std::uint64_t entries_bytes(const PropMap& map) {
  std::uint64_t total = 0;
  for (const auto& [key, value] : map) total = saturating_add(total, saturating_add(key.size(), estimate_value_bytes(value)));
  return total;
}

std::uint64_t node_bytes(const datatypes::NodeValue& node) {
  // One label "City" and a property "pop" holding a boolean give 40 + 3 + 32 + 4 = 79, before the
  // caller adds 32 for the value itself.
  std::uint64_t total = saturating_add(kNodeBytes, entries_bytes(node.properties));
  for (const std::string& label : node.labels) total = saturating_add(total, label.size());
  return total;
}

std::uint64_t relationship_bytes(const datatypes::RelValue& rel) {
  return saturating_add(saturating_add(kRelationshipBytes, rel.rel_type.size()), entries_bytes(rel.properties));
}

}  // namespace

std::uint64_t estimate_value_bytes(const Value& value) {
  switch (value.kind()) {
    case ValueKind::String: return saturating_add(kValueBytes, value.as_string().size());
    case ValueKind::List: {
      std::uint64_t total = kValueBytes;
      for (const Value& element : value.as_list()) total = saturating_add(total, estimate_value_bytes(element));
      return total;
    }
    case ValueKind::Map: return saturating_add(kValueBytes, entries_bytes(value.as_map()));
    case ValueKind::Node: return saturating_add(kValueBytes, node_bytes(value.as_node()));
    case ValueKind::Relationship: return saturating_add(kValueBytes, relationship_bytes(value.as_relationship()));
    case ValueKind::Path: {
      const datatypes::PathValue& path = value.as_path();
      // A path starts at 80; its nodes and relationships add their own fixed costs but not another
      // 32 each.
      std::uint64_t total = kValueBytes + kPathBytes;
      for (const auto& node : path.nodes) total = saturating_add(total, node_bytes(node));
      for (const auto& rel : path.rels) total = saturating_add(total, relationship_bytes(rel));
      return total;
    }
    default: return kValueBytes;
  }
}

}  // namespace tessel::graph::io
