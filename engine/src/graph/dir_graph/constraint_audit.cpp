/*
 * Gathers the constraints declared for a graph into one rule set per type and checks the stored
 * nodes and relationships against them. Node rules are walked type by type, while relationships
 * are read in a single pass that looks up each one's rules by its type key. Both walks write into
 * the same audit: a missing required or wrongly typed value becomes a violation, and nodes are
 * grouped by their unique key values. Groups of a single node are kept too, so a duplicate shows
 * only as a group with more than one member.
 */
#include "graph/dir_graph/constraint_audit.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"

namespace tessel::graph::schema {

using dir_graph::DirGraphBuilder;
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;

// A node whose value here is Boolean true is excused from the required properties, but not from
// unique keys or declared types.
constexpr std::string_view kProvisional = "_provisional";
// Never reported as missing, on nodes or relationships, even when a rule requires it.
constexpr std::string_view kAlwaysPresent = "type";

// What one node or connection type is held to.
struct TypeRules {
  // Filled for nodes only; relationship rules leave it empty.
  std::vector<std::vector<std::string>> unique_keys;
  std::vector<std::string> required;
  std::vector<std::pair<std::string, PropertyType>> typed;

  // Several sources can require the same property; keeping it once avoids checking it again for
  // each entity.
  void add_required(std::string property) {
    if (std::find(required.begin(), required.end(), property) == required.end()) required.push_back(std::move(property));
  }
  void add_unique(std::vector<std::string> properties) {
    // An empty key would be complete for every node and put the whole type into one group.
    if (properties.empty()) return;
    // The comparison is order-sensitive: {a, b} and {b, a} stay two keys and form separate groups.
    if (std::find(unique_keys.begin(), unique_keys.end(), properties) == unique_keys.end()) {
      unique_keys.push_back(std::move(properties));
    }
  }
};

using RulesByType = std::map<std::string, TypeRules, std::less<>>;

void add_typed(RulesByType& rules, const PropertyTypeConstraints& constraints) {
  for (const auto& [type, properties] : constraints) {
    for (const auto& [property, declared] : properties) rules[type].typed.emplace_back(property, declared);
  }
}

// Merges the declared unique keys, the DDL constraints and, when there is one, the schema
// definition. Every node type in the schema gets an entry, even if it ends up with no rules.
RulesByType node_rules(const DirGraph& graph) {
  RulesByType rules;
  for (const CompositeIndexKey& key : unique_key_declarations(graph)) rules[key.node_type].add_unique(key.properties);
  for (const CompositeIndexKey& key : DirGraphBuilder::catalog(graph).ddl_unique_constraints)
    rules[key.node_type].add_unique(key.properties);
  if (DirGraphBuilder::catalog(graph).schema_definition) {
    for (const auto& [type, node] : DirGraphBuilder::catalog(graph).schema_definition->node_schemas) {
      TypeRules& of_type = rules[type];
      if (node.unique) {
        for (const std::vector<std::string>& key : *node.unique) of_type.add_unique(key);
      }
      if (node.primary_key == "id") of_type.add_unique({"id"});
      for (std::string& property :
           node_schema_required_properties(DirGraphBuilder::catalog(graph).schema_definition, type)) {
        of_type.add_required(std::move(property));
      }
    }
  }
  for (const auto& [type, property] : DirGraphBuilder::catalog(graph).ddl_not_null_constraints)
    rules[type].add_required(property);
  add_typed(rules, DirGraphBuilder::catalog(graph).ddl_property_type_constraints);
  return rules;
}

RulesByType relationship_rules(const DirGraph& graph) {
  RulesByType rules;
  if (DirGraphBuilder::catalog(graph).schema_definition) {
    for (const auto& [type, connection] : DirGraphBuilder::catalog(graph).schema_definition->connection_schemas) {
      for (const std::string& property : connection.required_properties) rules[type].add_required(property);
    }
  }
  for (const auto& [type, property] : DirGraphBuilder::catalog(graph).rel_ddl_not_null_constraints)
    rules[type].add_required(property);
  add_typed(rules, DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints);
  return rules;
}

// The value the constraint checks see: through the type's aliases, none when missing or Null. A name whose
// key the interner holds for another name cannot be stored under that name, so the node lacks it.
std::optional<Value> node_value(const DirGraph& graph, std::string_view type, std::string_view property, NodeIndex node) {
  auto value = read_checked_property(graph, type, property, node);
  // A failed read counts as absence: a required property is then reported, while a type check
  // passes over it.
  if (!value) return std::nullopt;
  return std::move(*value);
}

void audit_nodes_of_type(const DirGraph& graph, const std::string& type, const TypeRules& rules, ConstraintAudit& audit) {
  dir_graph::for_each_node_of_type(graph, type, [&](NodeIndex node) {
    const EntityRef entity{node, kEntityNode};
    for (const std::vector<std::string>& key : rules.unique_keys) {
      std::vector<Value> values;
      values.reserve(key.size());
      for (const std::string& property : key) {
        auto value = node_value(graph, type, property, node);
        // Stopping early leaves `values` shorter than the key, which the size test below turns
        // into a skip. With key {a, b} and a node holding only a, one value is compared with two
        // and the node joins no group.
        if (!value) break;
        values.push_back(std::move(*value));
      }
      if (values.size() != key.size()) continue;
      audit.unique_groups[UniqueGroupKey{type, key, std::move(values)}].insert(entity);
    }
    if (!rules.required.empty()) {
      const auto provisional = node_value(graph, type, kProvisional, node);
      // The kind is tested before the value is read as a Boolean, so a value of another kind
      // grants no exemption.
      const bool exempt = provisional && provisional->is(datatypes::ValueKind::Boolean) && provisional->as_boolean();
      for (const std::string& property : rules.required) {
        if (exempt || property == kAlwaysPresent || node_value(graph, type, property, node)) continue;
        // The empty last field marks a missing value; a type violation carries the declared type
        // there.
        audit.violations.insert(AuditedViolation{type, property, entity, Value::null(), ConstraintEntity::Node, std::nullopt});
      }
    }
    for (const auto& [property, declared] : rules.typed) {
      auto value = node_value(graph, type, property, node);
      if (!value || property_type_accepts(declared, value->kind())) continue;
      audit.violations.insert(
          AuditedViolation{type, property, entity, std::move(*value), ConstraintEntity::Node, declared});
    }
  });
}

// Relationship rules keyed by connection type key, so that each edge costs one hash lookup.
struct KeyedRules {
  std::string type;
  // Points into the caller's rule map, which must outlive the edge walk.
  const TypeRules* rules;
  // Runs parallel to `rules->required`, as `typed` does to `rules->typed`: index i is the same
  // property in both, so the order must not change.
  std::vector<storage::InternedKey> required;
  std::vector<storage::InternedKey> typed;
};

std::expected<void, std::string> audit_relationships(const DirGraph& graph, const RulesByType& rules,
                                                     ConstraintAudit& audit) {
  // Without rules the walk over all edges is skipped.
  if (rules.empty()) return {};
  hashing::FlatHashMap<std::uint64_t, KeyedRules> by_key;
  for (const auto& [type, of_type] : rules) {
    KeyedRules keyed{type, &of_type, {}, {}};
    for (const std::string& property : of_type.required) keyed.required.push_back(storage::InternedKey::from_name(property));
    for (const auto& [property, declared] : of_type.typed) keyed.typed.push_back(storage::InternedKey::from_name(property));
    by_key.emplace(storage::InternedKey::from_name(type).value, std::move(keyed));
  }
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
  while (auto edge = edges.next()) {
    const storage::EdgeRecord& record = *edge->record;
    const auto found = by_key.find(record.connection_type.value);
    if (found == by_key.end()) continue;
    const KeyedRules& keyed = found->second;
    const auto name = graph_interner(graph).try_resolve(record.connection_type);
    // Only reached for keys that matched a rule; an unnameable key of an unconstrained type does
    // not fail the audit.
    if (!name) {
      return std::unexpected("internal error: relationship " + std::to_string(edge->index) +
                             " has a connection type key " + std::to_string(record.connection_type.value) +
                             " that the graph's interner cannot name");
    }
    // A key equal to a declared name's hash but registered for another name is not that type.
    if (*name != keyed.type) continue;
    const EntityRef entity{edge->index, kEntityRelationship};
    for (std::size_t i = 0; i < keyed.required.size(); ++i) {
      const std::string& property = keyed.rules->required[i];
      if (property == kAlwaysPresent || storage::edge_record_property(record, keyed.required[i]) != nullptr) continue;
      audit.violations.insert(
          AuditedViolation{keyed.type, property, entity, Value::null(), ConstraintEntity::Relationship, std::nullopt});
    }
    for (std::size_t i = 0; i < keyed.typed.size(); ++i) {
      const auto& [property, declared] = keyed.rules->typed[i];
      const Value* value = storage::edge_record_property(record, keyed.typed[i]);
      // A property the relationship lacks passes here; only the required list reports absence.
      if (value == nullptr || property_type_accepts(declared, value->kind())) continue;
      audit.violations.insert(
          AuditedViolation{keyed.type, property, entity, *value, ConstraintEntity::Relationship, declared});
    }
  }
  return {};
}

}  // namespace

// Only the relationship pass can fail, and its error replaces the whole result, including the node
// findings already gathered.
std::expected<ConstraintAudit, std::string> audit_graph_constraints(const DirGraph& graph) {
  ConstraintAudit audit;
  for (const auto& [type, rules] : node_rules(graph)) audit_nodes_of_type(graph, type, rules, audit);
  if (auto edges = audit_relationships(graph, relationship_rules(graph), audit); !edges) {
    return std::unexpected(std::move(edges.error()));
  }
  return audit;
}

}  // namespace tessel::graph::schema
