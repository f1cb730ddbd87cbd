/*
 * Answers text equality and prefix searches from the storage's string index instead of a scan over
 * nodes. Both searches hand the storage the same reader, which yields a node's property as a text
 * or nothing. An empty optional tells the caller that the index cannot answer, whereas an empty
 * list is a real answer with no nodes.
 */
#include "graph/dir_graph/mapped_text_lookup.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// The index is built with this reader whichever caller builds it first, so it holds what the scan would test.
storage::NodeTextReader statement_reader(const DirGraph& graph, std::string_view property) {
  // The reader keeps a reference to the graph and a view of the property name, so it must not
  // outlive either.
  return [&graph, property](NodeIndex node) -> std::optional<std::string> {
    const auto view = storage::storage_node_view(graph_backend(graph), node);
    if (!view) return std::nullopt;
    Value value = node_property_by_name(graph, *view, property);
    if (!value.is(ValueKind::String)) return std::nullopt;
    return std::move(value.as_string());
  };
}

}  // namespace

std::optional<NodeList> mapped_text_equal_nodes(const DirGraph& graph, std::string_view property, const Value& value) {
  if (!storage::storage_columns_mapped(graph_backend(graph)) || !value.is(ValueKind::String)) return std::nullopt;
  // Every form the value may be stored under must be a text: a text spelling a date equals stored dates too.
  const auto keys = equality_lookup_keys(value);
  if (!keys) return std::nullopt;
  for (const Value& key : *keys)
    if (!key.is(ValueKind::String)) return std::nullopt;
  const storage::NodeTextReader read = statement_reader(graph, property);
  NodeList nodes;
  for (const Value& key : *keys) {
    auto hits = storage::storage_string_index_lookup(graph_backend(graph), property, key.as_string(), read);
    // One failed lookup discards the hits gathered so far, since a partial list would pass for a
    // complete answer.
    if (!hits) return std::nullopt;
    nodes.insert(nodes.end(), hits->begin(), hits->end());
  }
  // Hits are appended key by key, so the whole is neither ordered nor unique: 3, 8 followed by 1,
  // 3 becomes 1, 3, 8.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

std::optional<NodeList> mapped_text_prefix_nodes(const DirGraph& graph, std::string_view property,
                                                 std::string_view prefix) {
  if (!storage::storage_columns_mapped(graph_backend(graph)) || prefix.empty()) return std::nullopt;
  return storage::storage_string_index_prefix(graph_backend(graph), property, prefix, statement_reader(graph, property));
}

}  // namespace tessel::graph::dir_graph
