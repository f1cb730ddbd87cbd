/*
 * Reads a node's title, id and properties whether they sit in its record or in a row of its type's
 * column store. storage_node_view finds the record and, for a column-backed one, the store and
 * row; the other reads work from that view and branch on whether store is set. Reads by name go in
 * a fixed order: the node's own title and id, then the stored property, then the fallback names.
 * Borrowed results can point into the graph's data, so the reads that start from a node index hand
 * out owned values.
 */
#include "graph/storage/node_view.hpp"

#include "error/internal_fault.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_row_reads.hpp"

namespace tessel::graph::storage {
namespace {

using column_store::StrView;
using datatypes::Value;

// The names that read a node's own fields, and the fallback names of the matching code. Comparing views
// compares lengths first, so ordinary names cost no byte comparison.
constexpr std::string_view kTitle = "title";
constexpr std::string_view kId = "id";
constexpr std::string_view kName = "name";

bool names_node_type(std::string_view name) noexcept {
  return name == "type" || name == "label" || name == "node_type";
}

// The result points at the characters held by value, which must outlive it.
StrView text_of(const Value& value) {
  return value.is(datatypes::ValueKind::String) ? StrView::borrowed(value.as_string()) : StrView::not_string();
}

// The record's own title or id, or the row's when the record holds Null there and the view has a store.
template <typename ColumnRead>
PropertyRead own_field(const NodeProperties& view, const Value& field, ColumnRead column_read) {
  // A record title "A" wins over the row's "B". A Null record title gives "B", and if the row has
  // no such cell, the record's Null is returned.
  if (!field.is_null() || view.store == nullptr) return PropertyRead::borrowed(field);
  if (auto cell = column_read(*view.store, view.row)) return PropertyRead::owned(std::move(*cell));
  return PropertyRead::borrowed(field);
}

template <typename ColumnRead>
StrView own_field_str(const NodeProperties& view, const Value& field, ColumnRead column_read) {
  // A non-null field of another kind, such as the id 42, answers not_string and does not fall
  // through to the column.
  if (!field.is_null()) return text_of(field);
  if (view.store == nullptr) return StrView::absent();
  return column_read(*view.store, view.row);
}

std::optional<Value> owned(PropertyRead read) { return std::move(read).into_owned(); }

}  // namespace

std::optional<NodeProperties> storage_node_view(const GraphBackend& backend, NodeIndex node) {
  const NodeRecord* record = storage_node_record(backend, node);
  if (record == nullptr) return std::nullopt;
  // Row 0 is a placeholder: row has a meaning only when store is set, and the two are set together
  // below.
  NodeProperties view{record, nullptr, 0};
  if (const ColumnRow* row = record->column_row()) {
    const ColumnStoreMap& stores = storage_column_stores(backend);
    if (auto it = stores.find(record->node_type); it != stores.end()) {
      // This is a bare pointer that does not keep the store alive, so the store must stay in place
      // while the view is used.
      view.store = it->second.get();
      view.row = row->row;
    }
  }
  return view;
}

std::optional<Value> storage_node_id(const GraphBackend& backend, NodeIndex node) {
  auto view = storage_node_view(backend, node);
  return view ? owned(node_view_id(*view)) : std::nullopt;
}

std::optional<Value> storage_node_title(const GraphBackend& backend, NodeIndex node) {
  auto view = storage_node_view(backend, node);
  return view ? owned(node_view_title(*view)) : std::nullopt;
}

std::optional<Value> storage_node_property(const GraphBackend& backend, NodeIndex node, InternedKey key) {
  auto view = storage_node_view(backend, node);
  return view ? node_properties_get(*view, key) : std::nullopt;
}

PropertyRead node_properties_read(const NodeProperties& view, InternedKey key) {
  // With a store, the row's answer is final: the record's own map is not asked, even when the row
  // lacks the key.
  if (view.store != nullptr) return column_row_get(*view.store, view.row, key);
  // A column-backed record without a store reads as an empty map.
  const PropertyMap* map = view.record->property_map();
  if (map == nullptr) return PropertyRead::absent();
  auto it = map->find(key);
  return it == map->end() ? PropertyRead::absent() : PropertyRead::borrowed(it->second);
}

std::optional<Value> node_properties_get(const NodeProperties& view, InternedKey key) {
  return owned(node_properties_read(view, key));
}

PropertyRead node_properties_get_by_name(const NodeProperties& view, const PropertyName& name) {
  return node_properties_read(view, name.key());
}

PropertyRead node_view_title(const NodeProperties& view) {
  return own_field(view, view.record->title(), column_row_title);
}

PropertyRead node_view_id(const NodeProperties& view) { return own_field(view, view.record->id(), column_row_id); }

PropertyRead node_properties_field_by_name(const NodeProperties& view, const PropertyName& name) {
  // Title and id are tested before the key lookup, so a stored property under either name is not
  // reached from here.
  if (name.name() == kTitle) return node_view_title(view);
  if (name.name() == kId) return node_view_id(view);
  return node_properties_read(view, name.key());
}

PropertyRead node_record_property(const NodeProperties& view, const PropertyName& name,
                                  std::string_view node_type_name) {
  PropertyRead read = node_properties_field_by_name(view, name);
  // The stored property comes first: a stored "type" of "x" answers "x", and the node type's name
  // is given only when there is none.
  if (read.present()) return read;
  if (name.name() == kName) return node_view_title(view);
  if (names_node_type(name.name())) return PropertyRead::owned(Value::string(std::string(node_type_name)));
  return read;
}

column_store::StrView node_text_property_str(const NodeProperties& view, const PropertyName& name,
                                             std::string_view node_type_name) {
  auto title = [&] { return own_field_str(view, view.record->title(), column_row_title_str); };
  if (name.name() == kTitle) return title();
  if (name.name() == kId) return own_field_str(view, view.record->id(), column_row_id_str);

  StrView stored = StrView::absent();
  if (view.store != nullptr) {
    stored = column_row_get_str(*view.store, view.row, name.key());
  } else if (const PropertyMap* map = view.record->property_map()) {
    if (auto it = map->find(name.key()); it != map->end()) stored = text_of(it->second);
  }
  // Only absent falls through. A stored "name" of 42 is not_string and is returned as such, so the
  // title does not stand in for it.
  if (stored.state() != StrView::State::absent) return stored;
  if (name.name() == kName) return title();
  // Unlike node_record_property, this borrows the caller's text, so the characters behind
  // node_type_name must outlive the result.
  if (names_node_type(name.name())) return StrView::borrowed(node_type_name);
  return stored;
}

std::vector<std::pair<InternedKey, Value>> node_properties_entries(const NodeProperties& view) {
  if (view.store != nullptr) return column_row_properties(*view.store, view.row);
  const PropertyMap* map = view.record->property_map();
  // Listing raises a fault where node_properties_read answers absent, since an empty list would
  // pass for a node without properties.
  if (map == nullptr) error::raise_internal_fault("a column-backed node was read without its column store");
  return {map->begin(), map->end()};
}

std::vector<std::pair<std::string, Value>> node_properties_named(const NodeProperties& view,
                                                                 const StringInterner& interner) {
  auto entries = node_properties_entries(view);
  std::vector<std::pair<std::string, Value>> named;
  named.reserve(entries.size());
  for (auto& [key, value] : entries) {
    // The entries are this function's own copies, so their values can be moved out.
    if (auto name = interner.try_resolve(key)) named.emplace_back(std::string(*name), std::move(value));
  }
  return named;
}

datatypes::PropMap node_properties_to_map(const NodeProperties& view, const StringInterner& interner) {
  // Of two entries with one name the later one wins.
  return datatypes::PropMap::from_entries(node_properties_named(view, interner));
}

std::optional<std::pair<std::string, Value>> node_type_and_id(const GraphBackend& backend, NodeIndex node,
                                                              const StringInterner& interner) {
  auto view = storage_node_view(backend, node);
  if (!view) return std::nullopt;
  // A live node whose id reads as absent still gives a pair, with Null as the id.
  return std::pair{std::string(interner.resolve(view->record->node_type)),
                   owned(node_view_id(*view)).value_or(Value::null())};
}

}  // namespace tessel::graph::storage
