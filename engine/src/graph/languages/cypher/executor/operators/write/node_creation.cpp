/*
 * Creates one node in two phases split by the insertion. Before it, the properties are evaluated,
 * the id and title settled, and the write scope, ontology class, interval, locked schema, deadline
 * and allowance checked, so a refusal there comes before the node is added. After it, the new node
 * index is used to fill the type, id and property indexes, run the constraint checks and add the
 * extra labels. The node is counted at the very end.
 */
#include "graph/languages/cypher/executor/operators/write/node_creation.hpp"

#include <algorithm>
#include <string>

#include "graph/dir_graph/constraint_catalog.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/operators/write/created_node_identity.hpp"
#include "graph/languages/cypher/executor/operators/write/node_creation_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/stored_values.hpp"
#include "graph/languages/cypher/executor/operators/write/title_style_cache.hpp"
#include "graph/languages/cypher/executor/operators/write/valid_time_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::PropMap;
using datatypes::Value;

// The entries stay sorted when one is taken out; a map that is their only holder gives them up uncopied.
PropMap without(PropMap properties, std::string_view dropped) {
  // Returns the map as it came when the name is absent, which avoids taking it apart and building
  // it again.
  if (properties.get(dropped) == nullptr) return properties;
  PropMap::Entries kept = std::move(properties).into_entries();
  std::erase_if(kept, [dropped](const PropMap::Entry& entry) { return entry.first == dropped; });
  return PropMap::from_sorted_entries(std::move(kept));
}

// Holds the inserted node first against the declared property types, then against the checks of a
// property write. It needs the node index, so it can't run before the insertion.
Status check_constraints(dir_graph::DirGraph& graph, std::string_view type, NodeIndex node, const PropMap& properties,
                         const Value& id) {
  if (!graph_catalogue(graph).ddl_property_type_constraints().empty()) {
    for (const auto& [name, value] : properties) {
      // A null is not held against a declared type.
      if (value.is_null()) continue;
      const auto declared =
          schema::property_type_constraint_for(graph_catalogue(graph).ddl_property_type_constraints(), type, name);
      if (!declared) continue;
      if (auto violation = schema::property_type_violation(*declared, type, name, value.kind()))
        return executor::fail(record_constraint_violation(graph, *violation));
    }
  }
  // Writing the node's own id again runs the required-field, key and uniqueness checks over the node as it
  // now stands; the node is not yet registered under any uniqueness key, so every owner found is another.
  auto moves = schema::node_property_write_check(graph, type, node, "id", id);
  if (!moves) return executor::fail(moves.error().message());
  // Registration comes last, so a node refused by any check above gets no uniqueness entries from
  // here. Later nodes are then compared with this one.
  schema::unique_indexes_register_node(graph, moves->new_entries, node);
  return {};
}

}  // namespace

Outcome<NodeIndex> create_node(const WriteClauseContext& ctx, const CreateNodePattern& element, const ResultRow& row) {
  dir_graph::DirGraph& graph = ctx.graph;
  PropMap properties;
  for (const auto& [name, expression] : element.properties) {
    EvalResult value = executor::expression::evaluate_expression(ctx.ex, expression, row);
    if (!value) return executor::fail(std::move(value.error()));
    // The id is kept as evaluated: it names the node, it refers to none.
    properties.insert(name, name == "id" ? std::move(*value) : stored_property_value(ctx, std::move(*value)));
  }
  // A pattern without a label creates a node of type "Node".
  const std::string type = element.label.value_or("Node");
  // Runs ahead of the interval and schema checks, so these see the bounds as this call leaves
  // them.
  coerce_created_node_bounds(graph, type, element.extra_labels, properties);
  if (auto refusal = dir_graph::check_node_type_write_scope(ctx.write_scope, type))
    return executor::fail(std::move(*refusal));
  if (auto refusal = check_not_abstract_class(graph, type)) return executor::fail(std::move(*refusal));

  // The id must be settled while it is still among the properties, and before the title, which
  // takes the settled id as an input.
  auto settled_id = created_node_id(graph, properties.get("id"));
  if (!settled_id) return executor::fail(std::move(settled_id.error()));
  const Value id = std::move(*settled_id);
  Value title = created_node_title(graph, type, properties.get("title"), properties.get("name"), id, ctx.title_styles);
  // From here on the id travels on its own beside the properties. Title and name are not taken
  // out.
  properties = without(std::move(properties), "id");
  if (auto ok = check_created_node_interval(ctx, type, element.extra_labels, properties, id); !ok)
    return executor::fail(std::move(ok.error()));
  if (auto refusal = check_locked_schema(graph, type, element.extra_labels, properties))
    return executor::fail(std::move(*refusal));

  // The last point at which a passed deadline stops the work before the node is added.
  if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  // Charged before the insertion, so a node beyond the allowance is refused without being added.
  if (auto ok = ctx.allowance.charge_node(id, title, properties, element.extra_labels.size()); !ok)
    return executor::fail(std::move(ok.error()));
  // The calls that follow all take the index returned here, so none of them can move above this
  // line.
  const NodeIndex node = dir_graph::graph_add_node(graph, id, title, type, properties);
  graph_add_to_type_index(graph, type, node);
  graph_index_node_id(graph, type, id, node, ctx.ex.duplicate_ids);
  index_new_node(graph, type, node);
  if (auto ok = check_constraints(graph, type, node, properties, id); !ok) return executor::fail(std::move(ok.error()));
  for (const std::string& label : element.extra_labels) {
    // A label that repeats the primary type is skipped: with type A and extra labels A and B, only
    // B is added.
    if (label == type) continue;
    dir_graph::add_node_label(graph, node, graph_intern(graph, label));
  }
  dir_graph::queue_node_for_ontology_gate(graph, ctx.ontology_gate, node);
  // Reached only when the constraints held, so a refused node does not count as created.
  ++ctx.stats.nodes_created;
  return node;
}

}  // namespace tessel::graph::languages::cypher::write
