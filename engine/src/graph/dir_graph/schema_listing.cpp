/*
 * Builds the index and constraint rows from the declared keys, the built index maps and the
 * catalog's constraint sets. Index rows come from node_index and constraint rows from
 * constraint_row, which looks for a registered name before it falls back to the target text. The
 * order of gathering constraints matters: node keys come before NOT NULLs so that covered ones can
 * be dropped, and node rows are deduplicated before relationship rows join them. Both listings are
 * sorted last.
 */
#include "graph/dir_graph/schema_listing.hpp"

#include <algorithm>
#include <tuple>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/schema/constraint_target.hpp"

namespace tessel::graph::dir_graph {
namespace {

using schema::ConstraintEntity;
using schema::ConstraintKind;

ListedIndex node_index(std::string_view type, std::vector<std::string> properties, ListedIndexKind kind,
                       bool deferred) {
  ListedIndex row;
  // The name is built before properties is moved into the row; afterwards the vector would no
  // longer hold them.
  row.name = index_name(type, properties);
  row.kind = kind;
  row.labels_or_types = {std::string(type)};
  row.properties = std::move(properties);
  row.state = deferred ? "DEFERRED" : "ONLINE";
  return row;
}

// The name a constraint was registered under, when one matches it in entity, type, kind and property set.
std::optional<std::string> registered_name(const DirGraph& graph, const ListedConstraint& row) {
  const ConstraintEntity entity = row.relationship ? ConstraintEntity::Relationship : ConstraintEntity::Node;
  // Both sides are compared as sets, so a constraint registered over (b, a) names a row over (a,
  // b). The kind must match too, so a NOT NULL never takes the name of a uniqueness constraint on
  // the same property.
  const std::vector<std::string> wanted = sorted_property_set(row.properties);
  for (const auto& [name, named] : DirGraphBuilder::catalog(graph).constraint_names) {
    if (named.entity == entity && named.kind == row.kind && named.node_type == row.labels_or_types.front() &&
        sorted_property_set(named.properties) == wanted) {
      return name;
    }
  }
  return std::nullopt;
}

ListedConstraint constraint_row(const DirGraph& graph, bool relationship, ConstraintKind kind, std::string_view type,
                                std::vector<std::string> properties, std::optional<schema::PropertyType> typed) {
  ListedConstraint row;
  row.relationship = relationship;
  row.kind = kind;
  row.labels_or_types = {std::string(type)};
  row.properties = std::move(properties);
  row.property_type = typed;
  // This comes last because registered_name reads the entity, kind, type and properties from the
  // row itself.
  row.name = registered_name(graph, row).value_or(schema::type_property_target(type, row.properties));
  return row;
}

void add_property_types(const DirGraph& graph, bool relationship, const schema::PropertyTypeConstraints& declared,
                        std::vector<ListedConstraint>& rows) {
  for (const auto& [type, properties] : declared) {
    // Each typed property is a constraint of its own: a type with two typed properties gives two
    // rows, each with a single property.
    for (const auto& [property, typed] : properties) {
      rows.push_back(constraint_row(graph, relationship, ConstraintKind::PropertyType, type, {property}, typed));
    }
  }
}

}  // namespace

std::vector<std::string> sorted_property_set(std::span<const std::string> properties) {
  std::vector<std::string> sorted(properties.begin(), properties.end());
  std::sort(sorted.begin(), sorted.end());
  // std::unique drops only neighbouring repeats, so it relies on the sort above: (b, a, b) becomes
  // (a, b, b), then (a, b).
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

std::string index_name(std::string_view type, std::span<const std::string> properties) {
  std::string name(type);
  name += '.';
  // One property is written without parentheses, as in "Person.email". Any other count gets them,
  // so an empty list gives "Person.()".
  if (properties.size() == 1) return name + properties.front();
  name += '(';
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (i > 0) name += ',';
    name += properties[i];
  }
  return name + ')';
}

std::vector<ListedIndex> list_indexes(const DirGraph& graph) {
  std::vector<ListedIndex> rows;
  // While builds are held back the declared keys are the truth; the built maps are empty or stale.
  const bool deferred = DirGraphBuilder::indexes(graph).defer_index_builds;
  if (deferred) {
    for (const PropertyIndexKey& key : DirGraphBuilder::catalog(graph).property_index_keys)
      rows.push_back(node_index(key.node_type, {key.property}, ListedIndexKind::Property, true));
    for (const PropertyIndexKey& key : DirGraphBuilder::catalog(graph).range_index_keys)
      rows.push_back(node_index(key.node_type, {key.property}, ListedIndexKind::Range, true));
    for (const CompositeIndexKey& key : DirGraphBuilder::catalog(graph).composite_index_keys)
      rows.push_back(node_index(key.node_type, key.properties, ListedIndexKind::Composite, true));
  } else {
    for (const auto& [key, index] : DirGraphBuilder::indexes(graph).property_indices)
      rows.push_back(node_index(key.node_type, {key.property}, ListedIndexKind::Property, false));
    // These are listed under the same kind as the entries of property_indices, so a row does not
    // tell which of the two maps it came from.
    for (const auto& [key, index] : DirGraphBuilder::indexes(graph).persisted_equality)
      rows.push_back(node_index(key.node_type, {key.property}, ListedIndexKind::Property, false));
    for (const auto& [key, index] : DirGraphBuilder::indexes(graph).range_indices)
      rows.push_back(node_index(key.node_type, {key.property}, ListedIndexKind::Range, false));
    for (const auto& [key, index] : DirGraphBuilder::indexes(graph).composite_indices)
      rows.push_back(node_index(key.node_type, key.properties, ListedIndexKind::Composite, false));
  }
  std::sort(rows.begin(), rows.end(), [](const ListedIndex& a, const ListedIndex& b) {
    // An equality and a range index on Person.age are both named "Person.age"; the kind breaks the
    // tie by its enum order, in which Property precedes Range.
    return std::tie(a.name, a.kind) < std::tie(b.name, b.kind);
  });
  return rows;
}

std::vector<ListedConstraint> list_constraints(const DirGraph& graph) {
  std::vector<ListedConstraint> nodes;
  for (const CompositeIndexKey& key : DirGraphBuilder::catalog(graph).ddl_unique_constraints) {
    // The kind is worked out per key by key_constraint_kind, and a row that comes back as NodeKey
    // takes part in the NOT NULL check below.
    nodes.push_back(constraint_row(graph, false, schema::key_constraint_kind(graph, key.node_type, key.properties),
                                   key.node_type, key.properties, std::nullopt));
  }
  if (DirGraphBuilder::catalog(graph).schema_definition) {
    for (const auto& [type, declared] : DirGraphBuilder::catalog(graph).schema_definition->node_schemas) {
      if (declared.primary_key)
        nodes.push_back(constraint_row(graph, false, ConstraintKind::NodeKey, type, {*declared.primary_key}, std::nullopt));
    }
  }
  // This reads nodes by reference and must run after both loops above, once the node keys are in.
  // A key over (a, b) covers a NOT NULL on a and one on b separately.
  const auto covered_by_key = [&](const std::string& type, const std::string& property) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const ListedConstraint& row) {
      return row.kind == ConstraintKind::NodeKey && row.labels_or_types.front() == type &&
             std::find(row.properties.begin(), row.properties.end(), property) != row.properties.end();
    });
  };
  // Kept apart until the loop ends, so that covered_by_key scans only the key rows gathered above.
  std::vector<ListedConstraint> not_null;
  for (const auto& [type, property] : DirGraphBuilder::catalog(graph).ddl_not_null_constraints) {
    if (!covered_by_key(type, property))
      not_null.push_back(constraint_row(graph, false, ConstraintKind::NotNull, type, {property}, std::nullopt));
  }
  nodes.insert(nodes.end(), not_null.begin(), not_null.end());
  add_property_types(graph, false, DirGraphBuilder::catalog(graph).ddl_property_type_constraints, nodes);
  // A primary key that DDL also declared unique is one constraint, not two.
  const auto same = [](const ListedConstraint& a, const ListedConstraint& b) {
    return std::tie(a.labels_or_types, a.properties, a.kind) == std::tie(b.labels_or_types, b.properties, b.kind);
  };
  std::sort(nodes.begin(), nodes.end(), [](const ListedConstraint& a, const ListedConstraint& b) {
    // These are the fields that `same` compares, which puts equal rows next to each other for
    // std::unique. If Person.id is a node key both by DDL and as the primary key, its two rows
    // meet here and one is erased.
    return std::tie(a.labels_or_types, a.properties, a.kind) < std::tie(b.labels_or_types, b.properties, b.kind);
  });
  nodes.erase(std::unique(nodes.begin(), nodes.end(), same), nodes.end());

  // Relationship rows are added only after the erase, since `same` does not compare the
  // relationship flag: a NOT NULL on KNOWS.since for a node type KNOWS and one for a relationship
  // type KNOWS would otherwise merge into one row.
  for (const auto& [type, property] : DirGraphBuilder::catalog(graph).rel_ddl_not_null_constraints)
    nodes.push_back(constraint_row(graph, true, ConstraintKind::NotNull, type, {property}, std::nullopt));
  add_property_types(graph, true, DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints, nodes);
  // False sorts before true, so nodes precede relationships under a shared name. Being stable, the
  // sort leaves rows that tie on all three fields in the order they had.
  std::stable_sort(nodes.begin(), nodes.end(), [](const ListedConstraint& a, const ListedConstraint& b) {
    return std::tie(a.name, a.relationship, a.kind) < std::tie(b.name, b.relationship, b.kind);
  });
  return nodes;
}

}  // namespace tessel::graph::dir_graph
