#include "graph/dir_graph/type_id_store.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::dir_graph {

std::optional<TypeIdRows> TypeIdRows::of(const DirGraph& graph, std::string_view type) {
  if (graph.backend().memory_graph() == nullptr) return std::nullopt;
  const storage::ColumnStoreMap& stores = storage::storage_column_stores(graph.backend());
  const InternedKey key = InternedKey::from_name(type);
  const auto store = stores.find(key);
  if (store == stores.end() || store->second == nullptr) return std::nullopt;
  return TypeIdRows(graph.backend(), *store->second, key);
}

}  // namespace tessel::graph::dir_graph
