#include "graph/storage/column_store/column_store_rebuild.hpp"

#include <algorithm>

namespace tessel::graph::storage::column_store {

using datatypes::Value;

namespace {

// The first kind seen for a column, and whether a later value disagreed with it.
struct SeenKind {
  std::optional<std::string_view> kind;
  bool conflict = false;

  void see(const Value& value) {
    if (value.is_null()) return;
    const std::string_view name = column_kind_for_value(value, KindPurpose::property);
    if (!kind) {
      kind = name;
    } else if (*kind != name) {
      conflict = true;
    }
  }
  // The column's kind: "mixed" on a conflict or when no value was seen.
  std::string_view resolved() const { return conflict || !kind ? "mixed" : *kind; }
};

struct RowContent {
  Value id;
  Value title;
  RowProperties properties;
  bool absent = false;
};

RowContent read_row(const ColumnStore& store, std::uint32_t row) {
  RowContent content;
  const auto [segment, local] = *store.locate(row);
  std::optional<Value> id;
  if (segment->mapped_base != nullptr) {
    id = segment->mapped_base->row_id(local);
  } else if (segment->id_column != nullptr) {
    id = segment->id_column->get(local);
  }
  std::optional<Value> title;
  if (segment->title_column != nullptr) {
    title = segment->title_column->get(local);
  } else if (segment->mapped_base != nullptr) {
    title = segment->mapped_base->row_title(local);
  }
  content.id = id.value_or(Value::null());
  content.title = title.value_or(Value::null());
  store.row_properties(row, content.properties);
  content.absent = segment->row_is_absent(local);
  return content;
}

// Whether a row of the store may hold a value of another kind than its column's: the values of one layer
// are of its columns' kinds, so only a chain of segments, cells written over a mapped base (the other rows
// read the base) and an overflow bag can disagree. The id and the title come from one layer each.
bool kinds_may_disagree(const ColumnStore& store) {
  if (store.next != nullptr) return true;
  const auto bag = store.overflow_parts();
  if (!bag || *bag) return true;
  if (store.mapped_base == nullptr) return false;
  return std::any_of(store.columns.begin(), store.columns.end(),
                     [](const SharedColumn& column) { return column->has_any_value(); });
}

}  // namespace

ColumnStore column_store_fold_overlay(const ColumnStore& store, const DeclaredKinds& declared,
                                      const StringInterner& names) {
  const auto total = static_cast<std::uint32_t>(store.total_rows());
  SeenKind id_kind;
  SeenKind title_kind;
  std::vector<PropertyKey> order;
  hashing::FlatHashMap<PropertyKey, SeenKind> kinds;
  for (std::uint32_t row = 0; row < total; ++row) {
    const RowContent content = read_row(store, row);
    id_kind.see(content.id);
    title_kind.see(content.title);
    for (const auto& [key, value] : content.properties) {
      auto [entry, inserted] = kinds.try_emplace(key);
      if (inserted) order.push_back(key);
      entry->second.see(value);
    }
  }
  DeclaredKinds merged = declared;
  for (const PropertyKey key : order) {
    const SeenKind& seen = kinds.at(key);
    if (seen.kind) merged.insert_or_assign(std::string(resolve_key_name(names, key)), std::string(seen.resolved()));
  }
  ColumnStore rebuilt = ColumnStore::create(store.schema, merged, names);
  for (const PropertyKey key : order) {
    if (!rebuilt.schema->slot_of(key)) rebuilt.add_column(key, kinds.at(key).resolved());
  }
  if (id_kind.kind) rebuilt.id_column = std::make_shared<TypedColumn>(TypedColumn::from_kind_name(id_kind.resolved()));
  if (title_kind.kind) {
    rebuilt.title_column = std::make_shared<TypedColumn>(TypedColumn::from_kind_name(title_kind.resolved()));
  }
  for (std::uint32_t row = 0; row < total; ++row) {
    const RowContent content = read_row(store, row);
    rebuilt.push_id(content.id);
    rebuilt.push_title(content.title);
    const std::uint32_t new_row = rebuilt.push_row(content.properties);
    if (content.absent) rebuilt.mark_absent(new_row);
  }
  // A single segment keeps its row numbers in the rebuilt store, so its row -> node list still holds.
  if (store.next == nullptr) rebuilt.row_nodes = store.row_nodes;
  return rebuilt;
}

ColumnStore column_store_copy_rows(const ColumnStore& store, std::span<const std::uint32_t> rows,
                                   const StringInterner& names) {
  // Each column starts from the kind the store gives it; a value of another kind (segments of a chain may
  // disagree) makes it "mixed", so that no value is converted on its way into the copy.
  const auto& keys = store.schema->keys();
  hashing::FlatHashMap<PropertyKey, SeenKind> kinds;
  for (std::size_t slot = 0; slot < keys.size(); ++slot) {
    std::optional<std::string_view> kind;
    if (slot < store.columns.size() && (store.mapped_base == nullptr || store.columns[slot]->has_any_value())) {
      kind = store.columns[slot]->kind_name();
    } else if (store.mapped_base != nullptr) {
      kind = store.mapped_base->property_kind_name(keys[slot]);
    }
    if (kind) kinds[keys[slot]].kind = *kind;
  }
  const std::optional<std::string> id_name = store.id_kind_name();
  const std::optional<std::string> title_name = store.title_kind_name();
  SeenKind id_kind;
  SeenKind title_kind;
  if (id_name) id_kind.kind.emplace(*id_name);
  if (title_name) title_kind.kind.emplace(*title_name);
  if (kinds_may_disagree(store)) {
    for (const std::uint32_t row : rows) {
      const RowContent content = read_row(store, row);
      id_kind.see(content.id);
      title_kind.see(content.title);
      for (const auto& [key, value] : content.properties) kinds[key].see(value);
    }
  }
  DeclaredKinds declared;
  for (const auto& [key, seen] : kinds) {
    if (seen.kind) declared.insert_or_assign(std::string(resolve_key_name(names, key)), std::string(seen.resolved()));
  }
  ColumnStore copied = ColumnStore::create(store.schema, declared, names);
  if (id_kind.kind) copied.id_column = std::make_shared<TypedColumn>(TypedColumn::from_kind_name(id_kind.resolved()));
  if (title_kind.kind) {
    copied.title_column = std::make_shared<TypedColumn>(TypedColumn::from_kind_name(title_kind.resolved()));
  }
  for (const std::uint32_t row : rows) {
    const RowContent content = read_row(store, row);
    copied.push_id(content.id);
    copied.push_title(content.title);
    copied.push_row(content.properties);
  }
  return copied;
}

bool column_store_kinds_match_mapping(const ColumnStore& store, const MappedColumnStore& mapping) {
  const auto& keys = store.schema->keys();
  for (std::size_t slot = 0; slot < keys.size() && slot < store.columns.size(); ++slot) {
    const TypedColumn& column = *store.columns[slot];
    const auto recorded = mapping.property_kind_name(keys[slot]);
    if (column.kind() == ColumnKind::mixed) {
      if (!recorded || column.has_any_value()) return false;
    } else if (recorded && *recorded != column.kind_name() && column.has_any_value()) {
      return false;
    }
  }
  return true;
}

SharedColumn column_for_kind(const ColumnStore& store, PropertyKey key, std::optional<std::string_view> expected_kind) {
  const auto slot = store.schema->slot_of(key);
  if (!slot || *slot >= store.columns.size()) return nullptr;
  const SharedColumn& column = store.columns[*slot];
  if (!expected_kind || column->kind_name() == *expected_kind || column->has_any_value()) return column;
  return nullptr;
}

}  // namespace tessel::graph::storage::column_store
