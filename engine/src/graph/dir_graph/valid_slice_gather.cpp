/*
 * Builds a new column store from chosen rows of another, one column at a time. The gather does not
 * test its source, so the predicate has to hold before it is called. Each column, the id and title
 * included, takes the same path: its rows are copied, then node references in the copy are
 * replaced.
 */
#include "graph/dir_graph/valid_slice_gather.hpp"

#include "graph/storage/node_ref_titles.hpp"

namespace tessel::graph::dir_graph {

using storage::column_store::ColumnKind;
using storage::column_store::ColumnStore;
using storage::column_store::SharedColumn;
using storage::column_store::TypedColumn;

namespace {

// A stored value names no node by its number: the slice numbers its nodes anew.
void resolve_mixed_refs(const storage::GraphBackend& backend, TypedColumn& column, std::uint64_t rows) {
  if (column.kind() != ColumnKind::mixed) return;
  languages::cypher::statement::NodeRefContext context(backend);
  for (std::uint64_t row = 0; row < rows; ++row) {
    const auto value = column.get(row);
    if (!value) continue;
    if (auto resolved = languages::cypher::statement::resolve_node_refs(context, *value))
      column.set(row, *resolved);
  }
}

SharedColumn gathered(const storage::GraphBackend& backend, const SharedColumn& column,
                      std::span<const std::uint32_t> rows) {
  if (!column) return nullptr;
  // The references are resolved in the copy, so the source column stays as it was and the row
  // numbers are already those of the new store: with rows {4, 9}, row 1 is the source's row 9.
  auto out = std::make_shared<TypedColumn>(column->gather_rows(rows));
  resolve_mixed_refs(backend, *out, rows.size());
  return out;
}

}  // namespace

bool column_store_gatherable(const ColumnStore& store) {
  return store.mapped_base == nullptr && store.next == nullptr && store.overflow_offsets == nullptr &&
         store.overflow_data == nullptr && (store.explicit_nulls == nullptr || store.explicit_nulls->empty()) &&
         store.id_column != nullptr && store.title_column != nullptr;
}

std::shared_ptr<ColumnStore> column_store_gather_rows(const storage::GraphBackend& backend, const ColumnStore& source,
                                                      std::span<const std::uint32_t> rows) {
  auto out = std::make_shared<ColumnStore>();
  out->schema = source.schema;
  out->columns.reserve(source.columns.size());
  // An empty source column still pushes a null, which keeps every later column at the slot the
  // shared schema gives it.
  for (const SharedColumn& column : source.columns) out->columns.push_back(gathered(backend, column, rows));
  out->id_column = gathered(backend, source.id_column, rows);
  out->title_column = gathered(backend, source.title_column, rows);
  out->rows = static_cast<std::uint32_t>(rows.size());
  return out;
}

}  // namespace tessel::graph::dir_graph
