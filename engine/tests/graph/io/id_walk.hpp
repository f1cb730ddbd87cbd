#pragma once

#include <map>
#include <string>
#include <utility>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::io::testing {

// An id's text with its kind, so that the text "7" and the integer 7 stay two keys.
inline std::string keyed_id(const datatypes::Value& id) {
  return datatypes::value_to_text(id) + "/" + std::to_string(static_cast<int>(id.kind()));
}

// What a walk of the type's members in order finds: each id with the first node holding it. A node without
// an id reads as the null id, which the index holds as any other (no pattern's equality ever matches it).
inline std::map<std::string, std::pair<datatypes::Value, storage::NodeIndex>> first_node_of_each_id(
    const dir_graph::DirGraph& graph, const std::string& type) {
  std::map<std::string, std::pair<datatypes::Value, storage::NodeIndex>> first;
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return first;
  for (const std::uint32_t node : storage::disk::type_indices_view_to_vec(*view)) {
    if (auto id = storage::storage_node_id(graph_backend(graph), node)) first.try_emplace(keyed_id(*id), *id, node);
  }
  return first;
}

}  // namespace tessel::graph::io::testing
