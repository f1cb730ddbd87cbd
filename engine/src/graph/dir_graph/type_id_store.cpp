#include "graph/dir_graph/type_id_store.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {

const storage::column_store::ColumnStore* memory_type_id_store(const DirGraph& graph, std::string_view type) {
  if (graph.backend().memory_graph() == nullptr) return nullptr;
  const storage::ColumnStoreMap& stores = storage::storage_column_stores(graph.backend());
  const auto store = stores.find(storage::InternedKey::from_name(type));
  return store == stores.end() ? nullptr : store->second.get();
}

std::optional<std::uint32_t> id_row_in_store(const storage::GraphBackend& backend,
                                             const storage::column_store::ColumnStore& store, NodeIndex node) {
  const auto view = storage::storage_node_view(backend, node);
  if (!view || view->store != &store || !storage::node_view_id_in_store(*view)) return std::nullopt;
  return view->row;
}

}  // namespace tessel::graph::dir_graph
