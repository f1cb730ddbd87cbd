/*
 * Decides whether a write fits the graph's declarations and answers with a message to refuse it or
 * with nothing to let it pass. The graph is taken as const, and raising the error is left to the
 * caller. The abstract class check applies whether or not the schema is locked; the other three
 * return at once when it is not. They compare the write with the recorded type metadata, and the
 * two property checks also accept what the schema definition or a valid-time declaration names.
 */
#include "graph/languages/cypher/executor/operators/write/node_creation_checks.hpp"

#include <algorithm>

#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/abstract_class.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/ontology/declared_type_match.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/backend_reads.hpp"
#include "text/join.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// True for either end of the interval declared for the type. A type without a declaration has no
// bounds, so the answer is false.
bool is_valid_time_bound(const dir_graph::DirGraph& graph, std::string_view type, std::string_view property) {
  const auto& declarations = graph_catalogue(graph).valid_time_registry().nodes;
  const auto found = declarations.find(type);
  return found != declarations.end() && (found->second.valid_from == property || found->second.valid_to == property);
}

// Takes its own copy of the names, so the caller's list keeps its order.
std::string joined_sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return text::join(names, ", ");
}

// A hash set has no dependable order; sorting a copy keeps the message the same from run to run.
std::string joined_sorted(const hashing::FlatHashSet<std::string>& names, std::string_view separator) {
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return text::join(sorted, separator);
}

// A node without a record and a type the interner can't resolve give the same fallback name, which
// the relationship check then looks up like any other.
std::string node_type_name(const dir_graph::DirGraph& graph, NodeIndex node) {
  const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node);
  if (record == nullptr) return "";
  return std::string(graph_interner(graph).try_resolve(record->node_type).value_or(""));
}

}  // namespace

// No result and an empty result mean different things here: the first is a type that is not
// abstract, the second an abstract class with nothing concrete below it. For descendants Car and
// Truck the message ends in "create one of: Car, Truck".
std::optional<std::string> check_not_abstract_class(const dir_graph::DirGraph& graph, std::string_view type) {
  const auto descendants = mutation::concrete_descendants_of_abstract(graph, type);
  if (!descendants) return std::nullopt;
  if (descendants->empty()) return "'" + std::string(type) + "' is an abstract ontology class and cannot hold nodes";
  return "'" + std::string(type) + "' is an abstract ontology class \u2014 create one of: " +
         text::join(*descendants, ", ");
}

// Takes the extra labels as an argument because the check runs before the node exists, so they
// can't be read from the graph.
std::optional<std::string> check_locked_schema(const dir_graph::DirGraph& graph, std::string_view type,
                                               const std::vector<std::string>& extra_labels,
                                               const datatypes::PropMap& properties) {
  if (!dir_graph::graph_schema_locked(graph)) return std::nullopt;
  // Stands in when the graph has no recorded metadata, so a locked graph without any is still
  // validated, against an empty record.
  static const dir_graph::NodeTypeMetadata kNoMetadata;
  const dir_graph::NodeTypeMetadata& metadata =
      graph_node_type_metadata(graph) ? *graph_node_type_metadata(graph) : kNoMetadata;
  const auto& schema = graph_catalogue(graph).schema_definition();
  // Holds references to this call's arguments, so it must not be used after the function returns.
  // A bound declared by an extra label counts too: if label Dated declares "since" as its start, a
  // node of type Event with the extra label Dated may carry "since".
  const mutation::ExtraDeclaration valid_time_bound = [&](std::string_view node_type, std::string_view property) {
    return is_valid_time_bound(graph, node_type, property) ||
           std::any_of(extra_labels.begin(), extra_labels.end(),
                       [&](const std::string& label) { return is_valid_time_bound(graph, label, property); });
  };
  return mutation::validate_node_against_schema(type, properties, metadata, schema ? &schema->node_schemas : nullptr,
                                                valid_time_bound);
}

// Works in steps: names and values that need no check pass first, then an unrecorded property must
// be declared elsewhere, and last a recorded one must have the right kind. Unlike
// check_locked_schema, it lets everything pass when the graph has no node metadata.
std::optional<std::string> check_locked_schema_property(const dir_graph::DirGraph& graph, NodeIndex node,
                                                        std::string_view type, std::string_view property,
                                                        const datatypes::Value& value) {
  if (!dir_graph::graph_schema_locked(graph) || graph_node_type_metadata(graph) == nullptr) return std::nullopt;
  // These names pass before the type is looked up, so it does not matter whether the type records
  // them. A null passes whatever the property's recorded kind.
  if (property == "id" || property == "title" || property == "name" || property == "type" || value.is_null())
    return std::nullopt;
  const auto entry = graph_node_type_metadata(graph)->find(type);
  // A type with no record gives nothing to compare with, so the write passes here.
  if (entry == graph_node_type_metadata(graph)->end()) return std::nullopt;
  const auto& recorded = entry->second;
  const auto kind = recorded.find(property);
  if (kind == recorded.end()) {
    const auto& schema = graph_catalogue(graph).schema_definition();
    // The node already exists at this point, so its extra labels are read from the graph and not
    // passed in.
    const std::vector<std::string> labels = secondary_label_names(graph, node);
    const mutation::ExtraDeclaration valid_time_bound = [&](std::string_view node_type, std::string_view name) {
      return is_valid_time_bound(graph, node_type, name) ||
             std::any_of(labels.begin(), labels.end(),
                         [&](const std::string& label) { return is_valid_time_bound(graph, label, name); });
    };
    // A property accepted on this path is known by declaration only; the kind comparison further
    // down is not reached for it.
    if (mutation::property_declared_in_schema(type, property, schema ? &schema->node_schemas : nullptr,
                                              valid_time_bound))
      return std::nullopt;
    std::vector<std::string> known;
    for (const auto& [name, recorded_kind] : recorded) known.push_back(name);
    return "Schema violation: Unknown property '" + std::string(property) + "' on " + std::string(type) + "." +
           mutation::did_you_mean_hint(property, known) + "\n  Valid properties: " + joined_sorted(known);
  }
  // When such a constraint exists, the recorded kind is not compared at all, so a value of another
  // kind gets no refusal from this function.
  if (schema::property_type_constraint_for(graph_catalogue(graph).ddl_property_type_constraints(), type, property))
    return std::nullopt;
  if (ontology::value_matches_declared_type(value.kind(), kind->second)) return std::nullopt;
  return "Schema violation: " + std::string(type) + "." + std::string(property) + " expects " +
         mutation::canonical_declared_type(kind->second) + ", got " +
         std::string(mutation::value_kind_type_name(value.kind())) + ".";
}

// Tests the relationship type first, then the source type, the target type and finally the
// pairing, and reports the first failure. If both end types are unknown, the message names the
// source.
std::optional<std::string> check_locked_schema_relationship(const dir_graph::DirGraph& graph, std::string_view type,
                                                            NodeIndex source, NodeIndex target) {
  if (!dir_graph::graph_schema_locked(graph)) return std::nullopt;
  static const dir_graph::ConnectionTypeMetadata kNoConnections;
  static const dir_graph::NodeTypeMetadata kNoNodes;
  // With no recorded connection types the lookup runs on an empty map, so a locked graph in that
  // state refuses every relationship.
  const auto& connections =
      graph_connection_type_metadata(graph) ? *graph_connection_type_metadata(graph) : kNoConnections;
  const auto& nodes = graph_node_type_metadata(graph) ? *graph_node_type_metadata(graph) : kNoNodes;
  const auto connection = connections.find(type);
  if (connection == connections.end()) {
    std::vector<std::string> names;
    for (const auto& [name, info] : connections) names.push_back(name);
    return "Schema violation: Unknown edge type '" + std::string(type) + "'." +
           mutation::did_you_mean_hint(type, names) +
           "\n  Valid edge types: " + joined_sorted(names);
  }
  std::vector<std::string> node_types;
  for (const auto& [name, recorded] : nodes) node_types.push_back(name);
  // The end types are read from the stored nodes, so both nodes must be in the graph before this
  // check can pass.
  const std::string source_type = node_type_name(graph, source);
  const std::string target_type = node_type_name(graph, target);
  if (!nodes.contains(source_type))
    return "Schema violation: Unknown source node type '" + source_type + "' for " + std::string(type) + " edge." +
           mutation::did_you_mean_hint(source_type, node_types);
  if (!nodes.contains(target_type))
    return "Schema violation: Unknown target node type '" + target_type + "' for " + std::string(type) + " edge." +
           mutation::did_you_mean_hint(target_type, node_types);
  const dir_graph::ConnectionTypeInfo& info = connection->second;
  // Source and target are tested separately, not as a recorded pair. With sources A and B and
  // targets C and D, all four combinations pass, A to D included.
  if (info.source_types.contains(source_type) && info.target_types.contains(target_type)) return std::nullopt;
  return "Schema violation: " + std::string(type) + " edges connect " + joined_sorted(info.source_types, "|") + " -> " +
         joined_sorted(info.target_types, "|") + ", not " + source_type + " -> " + target_type + ".";
}

}  // namespace tessel::graph::languages::cypher::write
