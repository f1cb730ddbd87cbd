#include "graph/dir_graph/id_index_lookup.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::dir_graph {

IdIndex build_id_index(const DirGraph& graph, std::string_view type, std::uint64_t& nodes) {
  IdIndex index;
  nodes = 0;
  if (auto view = storage::disk::type_indices_get(graph.store.type_indices, type)) {
    index.reserve(storage::disk::type_indices_view_len(*view));
    auto iter = storage::disk::type_indices_view_iter(*view);
    while (auto node = iter.next()) {
      auto id = storage::storage_node_id(graph.store.backend, *node);
      if (!id) continue;
      ++nodes;
      index.try_emplace(std::move(*id), *node);
    }
  }
  return index;
}

std::shared_ptr<const IdIndex> current_id_index(const DirGraph& graph, std::string_view type) {
  if (graph.indexes.id_indices.has_type(type)) return graph.indexes.id_indices.get(type);
  if (!storage::disk::type_indices_contains(graph.store.type_indices, type)) return nullptr;
  std::uint64_t nodes = 0;
  IdIndex built = build_id_index(graph, type, nodes);
  return graph.indexes.id_indices.fill(std::string(type), std::move(built));
}

}  // namespace tessel::graph::dir_graph
