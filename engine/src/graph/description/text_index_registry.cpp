/*
 * Copies the type and column keys out of the graph's relationship text indexes, in the registry's
 * own iteration order, leaving the indexes themselves untouched.
 */
#include "graph/description/text_index_registry.hpp"

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"

namespace tessel::graph::description {

std::vector<TextIndexColumn> relationship_text_index_columns(const dir_graph::DirGraph& graph) {
  std::vector<TextIndexColumn> columns;
  const auto* indexes = graph_text_indexes(graph);
  // No registry means no relationship text indexes, hence an empty list.
  if (!indexes) return columns;
  columns.reserve(indexes->relationships.size());
  for (const auto& [key, index] : indexes->relationships) columns.push_back(key);
  return columns;
}

}  // namespace tessel::graph::description
