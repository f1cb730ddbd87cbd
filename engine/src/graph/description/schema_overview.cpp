/*
 * Builds the SchemaOverview record by reading the graph's type index, node type metadata,
 * connection types, index listing and totals in turn. Node types come from the type index, with
 * the metadata only adding dtypes to them. Node types and index lines are sorted here, so their
 * order does not depend on how the graph iterates.
 */
#include "graph/description/schema_overview.hpp"

#include <algorithm>

#include "graph/description/census.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/schema_listing.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::description {
namespace {

using dir_graph::ListedIndexKind;

// Renders one listed index as text. A row without a type or property gives empty parts instead of
// reading past an empty list. Only the composite form uses more than the first property.
std::string index_line(const dir_graph::ListedIndex& row) {
  const std::string type = row.labels_or_types.empty() ? std::string() : row.labels_or_types.front();
  const std::string first = row.properties.empty() ? std::string() : row.properties.front();
  std::string line;
  switch (row.kind) {
    case ListedIndexKind::Property: line = type + "." + first; break;
    case ListedIndexKind::Composite: {
      line = type + ".(";
      for (std::size_t i = 0; i < row.properties.size(); ++i) line += (i > 0 ? ", " : "") + row.properties[i];
      line += ")";
      break;
    }
    case ListedIndexKind::Range: line = type + "." + first + " [range]"; break;
    case ListedIndexKind::Fulltext:
    case ListedIndexKind::Vector:
      // An index on a relationship is prefixed, as in "relationship:KNOWS.note [text]", so it
      // cannot be confused with a node type of the same name.
      line = (row.relationship ? "relationship:" : "") + type + "." + first +
             (row.kind == ListedIndexKind::Fulltext ? " [text]" : " [vector]");
      break;
  }
  // Added after the kind suffix, so a range index may read "Person.age [range] [deferred]".
  if (row.state == "DEFERRED") line += " [deferred]";
  return line;
}

}  // namespace

SchemaOverview schema_overview(const dir_graph::DirGraph& graph) {
  SchemaOverview overview;
  const auto& metadata = *graph_node_type_metadata(graph);
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    if (name == kRecipeType || name == kSkillType) continue;
    NodeTypeOverview type{std::string(name), {}, storage::disk::type_indices_view_len(view)};
    // A type the metadata does not record stays listed, with an empty property map.
    if (auto recorded = metadata.find(name); recorded != metadata.end()) type.properties = recorded->second;
    overview.node_types.push_back(std::move(type));
  }
  std::stable_sort(overview.node_types.begin(), overview.node_types.end(),
                   [](const NodeTypeOverview& a, const NodeTypeOverview& b) { return a.name < b.name; });
  overview.connection_types = schema_overview_connection_types(graph);
  for (const auto& row : dir_graph::list_indexes(graph)) overview.indexes.push_back(index_line(row));
  // Sorted by the finished text, so the suffixes and the relationship prefix take part in the
  // order.
  std::stable_sort(overview.indexes.begin(), overview.indexes.end());
  overview.node_count = visible_node_count(graph);
  overview.edge_count = storage::storage_edge_count(graph_backend(graph));
  return overview;
}

}  // namespace tessel::graph::description
