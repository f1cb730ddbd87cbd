#include "graph/languages/cypher/pattern/row_filter_admission.hpp"

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/valid_time_endpoints.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::pattern {

bool filter_admits_node(const RowFilter& filter, const dir_graph::DirGraph& graph, NodeIndex node) {
  if (filter.admitted_nodes && !filter.admitted_nodes->admits(node)) return false;
  if (!filter.node_guards.empty()) return guard_admits_node(filter, graph, node);
  return true;
}

bool hop_admits_edge_index(const RowFilter& filter, const dir_graph::DirGraph& graph, EdgeIndex edge) {
  // Every backend answers both lookups for live relationships only, through any recording wrappers.
  const auto endpoints = storage::storage_edge_endpoints(graph_backend(graph), edge);
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), edge);
  if (!endpoints || record == nullptr) return false;
  return admits_hop(filter, graph, edge, record->connection_type, endpoints->first, endpoints->second);
}

std::optional<std::uint64_t> countable_type_node_count(const RowFilter& filter, const dir_graph::DirGraph& graph,
                                                       std::string_view type) {
  if (graph_has_secondary_labels(graph) || filter.range) return std::nullopt;
  if (filter.admitted_nodes && !filter.mask_from_declarations) return std::nullopt;
  // Without secondary labels a node of the type carries no other label, so the type's declaration, tested
  // row by row or through the mask, is the only one it meets, and its endpoint index counts exactly the nodes
  // admitted; a mask from declarations hides no node of an undeclared type. The filter holds the declaration
  // of every label the statement reaches, the counted type among them, under the configuration the registry
  // keeps.
  const auto& declared = graph_catalogue(graph).valid_time_registry().nodes;
  if (const auto it = declared.find(type); it != declared.end())
    return dir_graph::type_valid_row_count(graph, type, it->second, filter.instant);
  return storage::type_node_count(graph_type_indices(graph), type);
}

std::string node_title_display(const dir_graph::DirGraph& graph, NodeIndex node) {
  const auto title = storage::storage_node_title(graph_backend(graph), node);
  if (!title || title->is_null()) return "?";
  return datatypes::value_to_text(*title);
}

std::string describe_relationship_endpoints(const dir_graph::DirGraph& graph, std::string_view relationship_type,
                                            NodeIndex source, NodeIndex target) {
  return std::string(relationship_type) + " relationship from node '" + node_title_display(graph, source) +
         "' to node '" + node_title_display(graph, target) + "'";
}

}  // namespace tessel::graph::languages::cypher::pattern
