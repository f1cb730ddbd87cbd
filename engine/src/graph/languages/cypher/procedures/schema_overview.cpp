/*
 * Builds the per-type summaries by joining what the graph holds with what its metadata records.
 * For node types the type index decides which summaries exist and the metadata only adds
 * properties; for connection types the name list decides, and counts and metadata are looked up by
 * name. Either metadata table may be absent, which leaves those fields empty and is not an error.
 * Both functions only read the graph and return summaries that own their strings.
 */
#include "graph/languages/cypher/procedures/schema_overview.hpp"

#include <algorithm>
#include <string_view>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/procedures/type_names.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

// Copies the names out and sorts them, so the result does not depend on the iteration order of the
// container passed in.
std::vector<std::string> sorted_names(const auto& set) {
  std::vector<std::string> out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A type that has metadata but is missing from the type index gets no summary, because the loop
// runs over the index.
std::vector<NodeTypeSummary> schema_overview(const dir_graph::DirGraph& graph) {
  std::vector<NodeTypeSummary> out;
  for (const std::string_view name : storage::known_type_names(graph_type_indices(graph))) {
    NodeTypeSummary& summary = out.emplace_back();
    summary.name = std::string(name);
    summary.node_count = storage::type_node_count(graph_type_indices(graph), name);
    if (graph_node_type_metadata(graph)) {
      const auto found = graph_node_type_metadata(graph)->find(name);
      if (found != graph_node_type_metadata(graph)->end())
        summary.properties.insert(found->second.begin(), found->second.end());
    }
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

std::vector<ConnectionTypeSummary> schema_overview_connection_types(const dir_graph::DirGraph& graph) {
  const auto counts = dir_graph::edge_type_counts(graph);
  std::vector<ConnectionTypeSummary> out;
  // The reference binds to elements of the temporary list, which lives until the loop ends, so the
  // name can be moved from.
  for (std::string& name : relationship_type_names(graph)) {
    ConnectionTypeSummary& summary = out.emplace_back();
    // A name without a counted edge type keeps the default count of 0.
    if (const auto count = counts->find(name); count != counts->end()) summary.edge_count = count->second;
    if (graph_connection_type_metadata(graph)) {
      const auto found = graph_connection_type_metadata(graph)->find(name);
      if (found != graph_connection_type_metadata(graph)->end()) {
        summary.source_types = sorted_names(found->second.source_types);
        summary.target_types = sorted_names(found->second.target_types);
        for (const auto& [property, dtype] : found->second.property_types) summary.property_names.push_back(property);
        std::sort(summary.property_names.begin(), summary.property_names.end());
      }
    }
    // Moved last, because the count and metadata lookups above still need the name.
    summary.name = std::move(name);
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::procedures
