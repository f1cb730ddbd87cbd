#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/property_type.hpp"

// A snapshot of every constraint breach a graph holds, taken over its whole data. Writes are checked one at
// a time as they happen; data that arrives whole (a loaded file rewritten in place) is instead audited
// before and after, and only the breaches that appeared in between are held against it.
namespace tessel::graph::schema {

// A node (kind 0) or a relationship (kind 1) by its index.
struct EntityRef {
  std::uint64_t index = 0;
  std::uint8_t kind = 0;

  friend auto operator<=>(const EntityRef&, const EntityRef&) = default;
};

inline constexpr std::uint8_t kEntityNode = 0;
inline constexpr std::uint8_t kEntityRelationship = 1;

// One tuple of one uniqueness key: the node type, the key's properties in declaration order, the values.
struct UniqueGroupKey {
  std::string node_type;
  std::vector<std::string> properties;
  std::vector<datatypes::Value> values;

  friend bool operator==(const UniqueGroupKey&, const UniqueGroupKey&) = default;
  friend std::weak_ordering operator<=>(const UniqueGroupKey& a, const UniqueGroupKey& b) {
    if (auto c = a.node_type <=> b.node_type; c != 0) return c;
    if (auto c = a.properties <=> b.properties; c != 0) return c;
    return std::lexicographical_compare_three_way(a.values.begin(), a.values.end(), b.values.begin(), b.values.end());
  }
};

// One required property missing, or one value of a kind its declared property type refuses. The value is
// Null for a missing property; `typed` is none for a missing required property.
struct AuditedViolation {
  std::string type_name;  // the node type, or the connection type of a relationship
  std::string property;
  EntityRef entity;
  datatypes::Value value;
  ConstraintEntity entity_kind = ConstraintEntity::Node;
  std::optional<PropertyType> typed;

  friend bool operator==(const AuditedViolation&, const AuditedViolation&) = default;
  friend std::weak_ordering operator<=>(const AuditedViolation& a, const AuditedViolation& b) {
    if (auto c = std::tie(a.type_name, a.property, a.entity, a.entity_kind, a.typed) <=>
                 std::tie(b.type_name, b.property, b.entity, b.entity_kind, b.typed);
        c != 0) {
      return c;
    }
    return a.value <=> b.value;
  }
};

struct ConstraintAudit {
  // Every tuple held by at least one node; a group of two or more members breaks its key.
  std::map<UniqueGroupKey, std::set<EntityRef>> unique_groups;
  std::set<AuditedViolation> violations;
};

// Audits uniqueness keys (declared keys, schema unique lists, a schema primary key named "id"), required
// properties (schema required fields and primary key, NOT NULL declarations of nodes and relationships; a
// property named "type" always counts as present, a node whose `_provisional` is true is exempt) and
// property types of nodes and relationships. Properties are read through the type's id and title aliases.
// Fails only on a type key the interner cannot name, which no graph should hold ("internal error: ...").
std::expected<ConstraintAudit, std::string> audit_graph_constraints(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::schema
