#include "graph/languages/cypher/statement/node_property_reader.hpp"

#include "datatypes/hashers.hpp"
#include "datatypes/value_hash.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;

namespace {

// Texts hash by their bytes alone, wherever they were read from; other kinds by the value hash. A text and a
// value of another kind never compare equal, so the two hashes need not agree with each other.
std::uint64_t text_hash(std::string_view text) {
  datatypes::FxHasher hasher;
  hasher.write_bytes(text);
  hasher.write_u64(text.size());
  return hasher.finish();
}

std::uint64_t value_group_hash(const Value& value) {
  return value.is(datatypes::ValueKind::String) ? text_hash(value.as_string()) : datatypes::value_hash_fx(value);
}

}  // namespace

std::optional<storage::NodeProperties> NodePropertyReader::view(NodeIndex node) {
  const storage::NodeRecord* record = storage::storage_node_record(graph_.store.backend, node);
  if (record == nullptr) return std::nullopt;
  if (!type_ || *type_ != record->node_type) {
    type_ = record->node_type;
    canonical_ = dir_graph::resolve_field_alias(graph_, graph_.store.interner.resolve(*type_), property_);
    key_ = storage::InternedKey::from_name(canonical_);
    // "id" and "title" are the node's own fields, read from the record before the columns.
    reads_stored_cell_ = canonical_ != "id" && canonical_ != "title";
    store_ = storage::storage_column_store(graph_.store.backend, *type_);
    column_ = nullptr;
    if (store_ != nullptr && store_->schema != nullptr) {
      const auto slot = store_->schema->slot_of(key_.value);
      if (slot && *slot < store_->columns.size()) column_ = store_->columns[*slot].get();
    }
  }
  // A column-backed record whose type has no store reads as having no properties, as the storage's own view.
  const storage::ColumnRow* row = record->column_row();
  if (row == nullptr || store_ == nullptr) return storage::NodeProperties{record, nullptr, 0};
  return storage::NodeProperties{record, store_.get(), row->row};
}

Value NodePropertyReader::read(NodeIndex node) {
  const auto found = view(node);
  if (!found) return Value::null();
  return dir_graph::node_property_by_hash(graph_, *found, canonical_, key_);
}

std::uint64_t NodePropertyReader::hash(NodeIndex node) {
  const auto found = view(node);
  if (!found) return value_group_hash(Value::null());
  // A text cell is what the full read would return: a stored property is read before any virtual name.
  if (reads_stored_cell_ && found->store != nullptr) {
    // A present row of the first segment whose column cell is set reads that cell, as the store's own
    // lookup would after finding the segment and the slot; every other row takes that lookup.
    if (column_ != nullptr && found->row < store_->rows && !store_->row_is_absent(found->row)) {
      const storage::column_store::StrView cell = column_->get_str(found->row);
      if (cell.is_text()) return text_hash(cell.text());
    }
    const storage::column_store::StrView text = found->store->get_str(found->row, key_.value);
    if (text.is_text()) return text_hash(text.text());
  }
  return value_group_hash(dir_graph::node_property_by_hash(graph_, *found, canonical_, key_));
}

}  // namespace tessel::graph::languages::cypher::statement
