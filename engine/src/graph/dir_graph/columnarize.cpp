#include "graph/dir_graph/columnarize.hpp"

#include "graph/dir_graph/node_walk.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_row_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::dir_graph {

bool needs_columnarize(const DirGraph& graph) {
  const storage::ColumnStoreMap& stores = storage::storage_column_stores(graph.store.backend);
  if (stores.empty()) return true;
  absl::flat_hash_map<InternedKey, std::uint32_t> rows_seen;
  bool needed = false;
  for_each_live_node(graph.store.backend, [&](NodeIndex, const storage::NodeProperties& view) {
    if (needed) return;
    const storage::ColumnRow* row = view.record->column_row();
    std::uint32_t& expected = rows_seen[view.record->node_type];
    if (row == nullptr || row->row != expected || view.store == nullptr) {
      needed = true;
      return;
    }
    ++expected;
    const datatypes::Value& title = view.record->title;
    if (title.is_null()) return;
    auto stored = storage::column_row_title(*view.store, row->row);
    needed = !stored || !stored->eq(title);
  });
  if (needed) return true;
  std::uint64_t rows = 0;
  for (const auto& [type, store] : stores) rows += store->total_rows();
  return rows != storage::storage_node_count(graph.store.backend);
}

}  // namespace tessel::graph::dir_graph
