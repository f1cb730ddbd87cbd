#include "graph/dir_graph/read_columns_ahead.hpp"

#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::dir_graph {

namespace {

using storage::column_store::ColumnStore;
using storage::column_store::TypedColumn;

// The segment's column a read of `name` (already seen through the aliases) answers from; null for none.
const TypedColumn* column_read_as(const ColumnStore& segment, std::string_view name) {
  if (name == "id") return segment.id_column.get();
  if (name == "title") return segment.title_column.get();
  if (segment.schema != nullptr) {
    const auto slot = segment.schema->slot_of(storage::InternedKey::from_name(name).value);
    if (slot && *slot < segment.columns.size()) return segment.columns[*slot].get();
  }
  // A type without a `name` property answers it from its title.
  if (name == "name") return segment.title_column.get();
  return nullptr;
}

}  // namespace

void decode_read_columns_ahead(const DirGraph& graph, std::span<const std::pair<std::string, std::string>> reads) {
  // Once a graph's columns are decoded (every warm statement) nothing here allocates: a store is kept alive
  // only while a column of it waits for its decode.
  std::vector<std::shared_ptr<ColumnStore>> stores;
  std::vector<const TypedColumn*> columns;
  for (const auto& [node_type, property] : reads) {
    std::shared_ptr<ColumnStore> store =
        storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name(node_type));
    const std::string_view name = resolve_field_alias(graph, node_type, property);
    const std::size_t pending = columns.size();
    for (const ColumnStore* segment = store.get(); segment != nullptr; segment = segment->next.get())
      if (const TypedColumn* column = column_read_as(*segment, name); column != nullptr && column->is_deferred())
        columns.push_back(column);
    if (columns.size() > pending) stores.push_back(std::move(store));
  }
  if (!columns.empty()) storage::column_store::decode_deferred_side_by_side(columns);
}

}  // namespace tessel::graph::dir_graph
