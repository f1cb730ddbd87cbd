/*
 * Creates stores and makes shared parts writable. Copies share their columns and following
 * segments through shared pointers, so a writer first calls the make-unique helpers, which replace
 * a part in its own link when someone else holds it too and otherwise hand it back as it is.
 */
#include "graph/storage/column_store/column_store.hpp"

#include <atomic>

namespace tessel::graph::storage::column_store {

using datatypes::Value;

namespace {

// Stores are numbered process-wide; the number names a store's spill directory.
std::uint64_t next_store_id() {
  // Relaxed order is enough: the numbers need only differ, and no other data is published through
  // them.
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

ColumnStore::ColumnStore() : schema(std::make_shared<TypeSchema>()), store_id(next_store_id()) {}

ColumnStore ColumnStore::create(std::shared_ptr<TypeSchema> schema, const DeclaredKinds& declared,
                                const StringInterner& names) {
  ColumnStore store;
  store.columns.reserve(schema->size());
  // Columns are pushed in key order, so a column's slot is its key's position in the schema's key
  // list.
  for (const PropertyKey key : schema->keys()) {
    const std::string_view name = resolve_key_name(names, key);
    std::string_view kind = "mixed";
    if (!declared.empty()) {
      if (const auto found = declared.find(std::string(name)); found != declared.end()) kind = found->second;
    }
    store.columns.push_back(std::make_shared<TypedColumn>(TypedColumn::from_kind_name(kind)));
  }
  store.schema = std::move(schema);
  return store;
}

ColumnStore ColumnStore::copy() const {
  ColumnStore copied = *this;
  // A number of its own keeps the copy's spill directory apart from the original's.
  copied.store_id = next_store_id();
  copied.dirty = true;
  copied.split_state = 0;
  return copied;
}

ColumnStore& make_unique_segment(std::shared_ptr<ColumnStore>& segment) {
  if (segment.use_count() > 1) segment = std::make_shared<ColumnStore>(segment->copy());
  return *segment;
}

TypedColumn& column_make_unique_for_write(SharedColumn& column, const Value& value) {
  if (column.use_count() > 1) {
    // The value only selects how to clone; the caller still has to write it.
    column = std::make_shared<TypedColumn>(column_kind_accepts(column->kind(), value) &&
                                                   column->kind() != ColumnKind::mixed
                                               ? column->clone_growable()
                                               : column->clone_to_heap());
  }
  return *column;
}

}  // namespace tessel::graph::storage::column_store
