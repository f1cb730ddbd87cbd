#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::storage::testing {

// Everything a write can leave behind in a storage, as text: every live node with its id, title and
// properties as its view reads them (own map or column row alike), its chains in walk order, every live edge
// with its endpoints, type and properties, and the counts. Keys print by their low digits, which is enough to
// tell the few keys of a test apart.
inline std::string graph_picture(const GraphBackend& backend) {
  const auto key_text = [](InternedKey key) { return std::to_string(key.value % 997); };
  std::string out;
  NodeIndices nodes = storage_node_indices(backend);
  while (auto node = nodes.next()) {
    const NodeProperties view = *storage_node_view(backend, *node);
    out += "n" + std::to_string(*node) + " " + key_text(view.record->node_type) + " " +
           datatypes::value_debug(std::move(node_view_id(view)).into_owned().value_or(datatypes::Value::null())) + " " +
           datatypes::value_debug(std::move(node_view_title(view)).into_owned().value_or(datatypes::Value::null())) +
           " {";
    std::vector<std::string> properties;
    for (const auto& [key, value] : node_properties_entries(view)) {
      properties.push_back(key_text(key) + "=" + datatypes::value_debug(value));
    }
    std::sort(properties.begin(), properties.end());
    for (const std::string& property : properties) out += property + ";";
    out += "} out[";
    for (Direction direction : {Direction::Outgoing, Direction::Incoming}) {
      NodeEdges chain = storage_node_edges(backend, *node, direction);
      while (auto edge = chain.next()) out += std::to_string(edge->index) + ",";
      out += direction == Direction::Outgoing ? "] in[" : "]\n";
    }
  }
  EdgeReferences edges = storage_edge_references(backend);
  while (auto edge = edges.next()) {
    out += "e" + std::to_string(edge->index) + " " + std::to_string(edge->source) + "->" +
           std::to_string(edge->target) + " " + key_text(edge->connection_type) + " [";
    for (const auto& [key, value] : edge->record->properties) out += key_text(key) + "=" + datatypes::value_debug(value) + ",";
    out += "]\n";
  }
  out += "count " + std::to_string(storage_node_count(backend)) + "/" + std::to_string(storage_edge_count(backend));
  return out;
}

}  // namespace tessel::graph::storage::testing
