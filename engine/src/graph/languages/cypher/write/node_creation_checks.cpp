/*
 * Each check answers a refusal text, or nullopt to let the node through, and takes the graph as
 * const. They are independent of each other: one asks the ontology for a class's concrete
 * descendants, the other gathers recorded types, declared schema and valid-time bounds and leaves
 * the verdict to the mutation layer's validator.
 */
#include "graph/languages/cypher/write/node_creation_checks.hpp"

#include <algorithm>

#include "graph/mutation/abstract_class.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "text/join.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

bool is_valid_time_bound(const dir_graph::DirGraph& graph, std::string_view type, std::string_view property) {
  const auto& declarations = graph.catalog.valid_time_registry.nodes;
  const auto found = declarations.find(type);
  return found != declarations.end() && (found->second.valid_from == property || found->second.valid_to == property);
}

}  // namespace

std::optional<std::string> check_not_abstract_class(const dir_graph::DirGraph& graph, std::string_view type) {
  const auto descendants = mutation::concrete_descendants_of_abstract(graph, type);
  // No value lets the node through, while an empty list still refuses it, so the two must not be
  // merged.
  if (!descendants) return std::nullopt;
  if (descendants->empty()) return "'" + std::string(type) + "' is an abstract ontology class and cannot hold nodes";
  return "'" + std::string(type) + "' is an abstract ontology class \u2014 create one of: " +
         text::join(*descendants, ", ");
}

std::optional<std::string> check_locked_schema(const dir_graph::DirGraph& graph, std::string_view type,
                                               const std::vector<std::string>& extra_labels,
                                               const datatypes::PropMap& properties) {
  if (!graph.session.schema_locked) return std::nullopt;
  // Static, so the reference below stays valid when the store holds no metadata.
  static const dir_graph::NodeTypeMetadata kNoMetadata;
  const dir_graph::NodeTypeMetadata& metadata =
      graph.store.node_type_metadata ? *graph.store.node_type_metadata : kNoMetadata;
  const auto& schema = graph.catalog.schema_definition;
  // A bound declared for an extra label counts too: if label Audited declares valid_from as
  // "since", this answers true for "since" whatever node_type is.
  const mutation::ExtraDeclaration valid_time_bound = [&](std::string_view node_type, std::string_view property) {
    return is_valid_time_bound(graph, node_type, property) ||
           std::any_of(extra_labels.begin(), extra_labels.end(),
                       [&](const std::string& label) { return is_valid_time_bound(graph, label, property); });
  };
  return mutation::validate_node_against_schema(type, properties, metadata, schema ? &schema->node_schemas : nullptr,
                                                valid_time_bound);
}

}  // namespace tessel::graph::languages::cypher::write
