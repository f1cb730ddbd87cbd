/*
 * Strips constraints on provenance keys from a loaded graph and reports what was removed.
 * scrub_provenance_constraints runs first over the schema definition, then over the uniqueness
 * keys and the DDL containers, gathering descriptions in one shared `dropped` list. Only after
 * those removals are the constraint names judged, because a name survives on the strength of
 * declarations that the earlier steps may have taken away. The graph is changed in place through
 * the catalog that DirGraphBuilder gives access to.
 */
#include "graph/io/metadata/provenance_scrub.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/schema_definition.hpp"

using tessel::graph::dir_graph::DirGraphBuilder;

namespace tessel::graph::io::metadata {
namespace {

using dir_graph::CompositeIndexKey;
using dir_graph::DirGraph;
using schema::is_provenance_key;

// One provenance name is enough to condemn the whole group, so ("name", "updated_at") counts. An
// empty list gives false.
bool names_provenance(const std::vector<std::string>& properties) {
  return std::any_of(properties.begin(), properties.end(), [](const std::string& p) { return is_provenance_key(p); });
}

// Removes the provenance names of a list, adding a description for each.
void filter_names(std::vector<std::string>& names, std::vector<std::string>& dropped, const std::string& prefix) {
  // The prefix carries everything up to the property: "NOT NULL on Person." plus "git_sha" is
  // recorded as "NOT NULL on Person.git_sha". Names that stay keep their order.
  std::erase_if(names, [&](const std::string& name) {
    if (!is_provenance_key(name)) return false;
    dropped.push_back(prefix + name);
    return true;
  });
}

// on_removed runs while the entry is still in the map, so the key it receives is valid during the
// call. It must not alter this same map, which is in the middle of being erased from.
template <typename Map>
void filter_keys(Map& map, std::vector<std::string>& dropped, const std::string& prefix, auto&& on_removed) {
  std::erase_if(map, [&](const auto& entry) {
    if (!is_provenance_key(entry.first)) return false;
    dropped.push_back(prefix + entry.first);
    on_removed(entry.first);
    return true;
  });
}

void scrub_schema(DirGraph& graph, std::vector<std::string>& dropped) {
  dir_graph::Catalog& catalog = dir_graph::DirGraphBuilder::catalog(graph);
  // A graph without a schema definition has nothing to do here, but the caller still goes on to
  // the uniqueness keys and DDL containers, which exist independently of it.
  if (!catalog.schema_definition) return;
  for (auto& [type, node] : catalog.schema_definition->node_schemas) {
    filter_names(node.required_fields, dropped, "NOT NULL on " + type + ".");
    // A property shape is stored under a key made from type and property, so it is erased together
    // with the field type it belongs to. Otherwise it would stay behind for a type declaration
    // that is gone.
    filter_keys(node.field_types, dropped, "schema type on " + type + ".", [&](const std::string& property) {
      catalog.property_shapes.erase(tables::property_shape_key(type, property));
    });
    // The description is built before the reset because it reads the key's text, which the reset
    // destroys.
    if (node.primary_key && is_provenance_key(*node.primary_key)) {
      dropped.push_back("primary key on " + type + "." + *node.primary_key);
      node.primary_key.reset();
    }
    // A group goes as a whole, since uniqueness over the remaining properties would be a different
    // and stricter rule. No description is added for it.
    if (node.unique) std::erase_if(*node.unique, names_provenance);
  }
  for (auto& [type, connection] : catalog.schema_definition->connection_schemas) {
    filter_names(connection.required_properties, dropped, "required property on " + type + ".");
    filter_keys(connection.property_types, dropped, "schema type on " + type + ".", [](const std::string&) {});
  }
}

void scrub_not_null(schema::TypePropertySet& pairs, std::vector<std::string>& dropped, std::string_view what) {
  std::erase_if(pairs, [&](const std::pair<std::string, std::string>& pair) {
    if (!is_provenance_key(pair.second)) return false;
    dropped.push_back(std::string(what) + pair.first + "." + pair.second);
    return true;
  });
}

void scrub_property_types(schema::PropertyTypeConstraints& constraints, std::vector<std::string>& dropped,
                          std::string_view what) {
  // Inner entries are erased while the outer map is only walked, which keeps this loop's iterators
  // valid. Types left with no properties are cleared out afterwards in a separate pass.
  for (auto& [type, properties] : constraints) {
    filter_keys(properties, dropped, std::string(what) + type + ".", [](const std::string&) {});
  }
  std::erase_if(constraints, [](const auto& entry) { return entry.second.empty(); });
}

// Whether a declared uniqueness key backs the constraint: the same type and the same properties as a set.
bool unique_key_declared(const DirGraph& graph, const schema::NamedConstraint& c) {
  // Both sides are sorted and stripped of repeats before the comparison, on copies, so declared
  // order is left alone. A constraint on (b, a, a) becomes {a, b} and matches a key declared as
  // (a, b), but not one on (a) alone.
  std::vector<std::string> wanted = c.properties;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  const auto matches = [&](const CompositeIndexKey& key) {
    if (key.node_type != c.node_type) return false;
    std::vector<std::string> held = key.properties;
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held == wanted;
  };
  return std::any_of(graph_catalogue(graph).unique_constraint_keys().begin(),
                     graph_catalogue(graph).unique_constraint_keys().end(), matches) ||
         std::any_of(graph_catalogue(graph).ddl_unique_constraints().begin(),
                     graph_catalogue(graph).ddl_unique_constraints().end(), matches);
}

bool passes_at_load(const DirGraph& graph, const schema::NamedConstraint& c) {
  if (c.entity == schema::ConstraintEntity::Node &&
      (c.kind == schema::ConstraintKind::Unique || c.kind == schema::ConstraintKind::NodeKey)) {
    if (!unique_key_declared(graph, c)) return false;
    if (c.kind == schema::ConstraintKind::Unique) return true;
    // A node key promises presence as well as uniqueness, so a matching uniqueness key is not
    // enough: each of its properties must also be required by the node's schema.
    const std::vector<std::string> required =
        schema::node_schema_required_properties(graph_catalogue(graph).schema_definition(), c.node_type);
    return std::all_of(c.properties.begin(), c.properties.end(), [&](const std::string& p) {
      return std::find(required.begin(), required.end(), p) != required.end();
    });
  }
  return schema::named_constraint_check(graph, c);
}

}  // namespace

// For a key on Person with name and updated_at the description is "UNIQUE on Person(name,
// updated_at)". The result is true for "keep", so a caller that erases has to negate it.
bool keep_unique_key_unless_provenance(std::vector<std::string>& dropped, const CompositeIndexKey& key) {
  if (!names_provenance(key.properties)) return true;
  std::string joined;
  for (const std::string& p : key.properties) {
    if (!joined.empty()) joined += ", ";
    joined += p;
  }
  dropped.push_back("UNIQUE on " + key.node_type + "(" + joined + ")");
  return false;
}

void collect_keys_passing_index_check(DirGraph& graph) {
  // The survivors are collected first and the rest erased in a second step. The loop walks
  // constraint_names itself, and erasing inside it would invalidate the iteration.
  std::vector<std::string> passing;
  for (const auto& [name, constraint] : graph_catalogue(graph).constraint_names()) {
    if (passes_at_load(graph, constraint)) passing.push_back(name);
  }
  std::erase_if(dir_graph::DirGraphBuilder::catalog(graph).constraint_names, [&](const auto& entry) {
    return std::find(passing.begin(), passing.end(), entry.first) == passing.end();
  });
}

std::vector<std::string> scrub_provenance_constraints(DirGraph& graph) {
  std::vector<std::string> dropped;
  scrub_schema(graph, dropped);
  dir_graph::Catalog& catalog = dir_graph::DirGraphBuilder::catalog(graph);
  std::erase_if(catalog.unique_constraint_keys,
                [&](const CompositeIndexKey& key) { return !keep_unique_key_unless_provenance(dropped, key); });
  std::erase_if(catalog.ddl_unique_constraints,
                [](const CompositeIndexKey& key) { return names_provenance(key.properties); });
  scrub_not_null(catalog.ddl_not_null_constraints, dropped, "NOT NULL on ");
  scrub_not_null(catalog.rel_ddl_not_null_constraints, dropped, "NOT NULL on relationship ");
  scrub_property_types(catalog.ddl_property_type_constraints, dropped, "property type on ");
  scrub_property_types(catalog.rel_ddl_property_type_constraints, dropped, "property type on relationship ");
  // Runs after the containers above have been scrubbed, since it looks for declarations in them.
  // With no description gathered, the names stay as they were loaded.
  if (!dropped.empty()) collect_keys_passing_index_check(graph);
  // std::unique removes only neighbours that are equal, hence the sort before it. Repeats do
  // occur: a required field in the schema and a DDL constraint on it both yield "NOT NULL on
  // Person.updated_at".
  std::sort(dropped.begin(), dropped.end());
  dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
  return dropped;
}

std::string provenance_notice(const std::string& description) {
  return "tessel: dropped a constraint on load (" + description +
         "): provenance keys are engine-owned and cannot be constrained";
}

}  // namespace tessel::graph::io::metadata
