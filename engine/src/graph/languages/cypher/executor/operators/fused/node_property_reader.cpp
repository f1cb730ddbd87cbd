#include "graph/languages/cypher/executor/operators/fused/node_property_reader.hpp"

#include <algorithm>

#include "datatypes/hashers.hpp"
#include "datatypes/value_hash.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/column_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"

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

NodePropertyReader::NodePropertyReader(const dir_graph::DirGraph& graph, std::string_view property)
    : graph_(graph), records_(graph_backend(graph)), property_(property) {}

std::optional<storage::NodeProperties> NodePropertyReader::view(NodeIndex node) {
  const storage::NodeRecord* record = records_(node);
  if (record == nullptr) return std::nullopt;
  if (!type_ || *type_ != record->node_type) {
    type_ = record->node_type;
    canonical_ = dir_graph::resolve_field_alias(graph_, graph_interner(graph_).resolve(*type_), property_);
    key_ = storage::InternedKey::from_name(canonical_);
    // "id" and "title" are the node's own fields, read from the record before the columns.
    reads_stored_cell_ = canonical_ != "id" && canonical_ != "title";
    store_ = storage::storage_column_store(graph_backend(graph_), *type_);
    segment_ = storage::store_segment_rows(store_.get());
    column_ = storage::store_property_column(store_.get(), key_);
    row_hashes_ = column_ != nullptr ? storage::store_kept_text_hashes(*store_, column_) : nullptr;
  }
  // A column-backed record whose type has no store reads as having no properties, as the storage's own view.
  const storage::ColumnRow* row = record->column_row();
  if (row == nullptr || store_ == nullptr) return storage::NodeProperties{record, nullptr, 0};
  return storage::NodeProperties{record, store_.get(), row->row};
}

Value NodePropertyReader::read(NodeIndex node) {
  const auto found = view(node);
  if (!found) return Value::null();
  // A set cell of the first segment is what the full read would return (a stored property is read before any
  // virtual name); it is read out of the column once, rather than through the store's lookup and its wrappers.
  if (reads_first_segment_cell(*found))
    if (std::optional<Value> cell = storage::column_cell_value(*column_, found->row)) return std::move(*cell);
  return dir_graph::node_property_by_hash(graph_, *found, canonical_, key_);
}

// A present row of the first segment whose column cell is set reads that cell, as the store's own lookup
// would after finding the segment and the slot; every other row takes that lookup.
bool NodePropertyReader::reads_first_segment_cell(const storage::NodeProperties& found) const {
  return reads_stored_cell_ && found.store != nullptr && column_ != nullptr && segment_.holds_present(found.row);
}

std::uint64_t NodePropertyReader::kept_row_hash(std::uint32_t row) const {
  if (row_hashes_ == nullptr || row >= row_hashes_->size()) return storage::kNotTextHash;
  return (*row_hashes_)[row];
}

std::uint64_t NodePropertyReader::hash(NodeIndex node) {
  const auto found = view(node);
  if (!found) return value_group_hash(Value::null());
  // A text cell is what the full read would return: a stored property is read before any virtual name.
  if (reads_stored_cell_ && found->store != nullptr) {
    if (reads_first_segment_cell(*found)) {
      const std::uint64_t kept = kept_row_hash(found->row);
      if (kept != storage::kNotTextHash) return kept;
      const storage::StrView cell = storage::column_cell_text(*column_, found->row);
      if (cell.is_text()) return text_hash(cell.text());
    }
    const storage::StrView text = storage::store_cell_text(*found->store, found->row, key_);
    if (text.is_text()) return text_hash(text.text());
  }
  return value_group_hash(dir_graph::node_property_by_hash(graph_, *found, canonical_, key_));
}

std::uint64_t NodePropertyReader::kept_hash(NodeIndex node) {
  const auto found = view(node);
  if (!found || !reads_first_segment_cell(*found)) return storage::kNotTextHash;
  return kept_row_hash(found->row);
}

std::optional<NodePropertyReader::KeptHashes> NodePropertyReader::kept_hashes(NodeIndex node) {
  if (!view(node) || !reads_stored_cell_ || column_ == nullptr || row_hashes_ == nullptr) return std::nullopt;
  return KeptHashes{*type_, key_, row_hashes_};
}

namespace {

// Rows hashed per piece of work when a column's hashes are built.
constexpr std::size_t kHashRowsPerPiece = 16'384;

}  // namespace

executor::Status NodePropertyReader::keep_text_hashes(const executor::CypherExecutor& ex, NodeIndex node) {
  if (!view(node) || !reads_stored_cell_ || column_ == nullptr || row_hashes_ != nullptr) return {};
  const storage::column_store::TypedColumn& column = *column_;
  const auto rows = static_cast<std::size_t>(std::min<std::uint64_t>(segment_.count, storage::column_row_count(column)));
  auto hashes = std::make_shared<storage::RowHashes>(rows);
  const std::size_t pieces = (rows + kHashRowsPerPiece - 1) / kHashRowsPerPiece;
  parallel::RegionState state;
  state.deadline = ex.deadline.deadline;
  state.cancel_flag = ex.deadline.cancel_flag.get();
  // Each piece writes only its own rows, so the hashes do not depend on how the pieces were shared out.
  parallel::run_region_items(ex.query_pool, pieces, [&](std::size_t piece) {
    if (parallel::region_item_guard(state, true, executor::kQueryTimedOutText)) return false;
    const std::size_t end = std::min(rows, (piece + 1) * kHashRowsPerPiece);
    for (std::size_t r = piece * kHashRowsPerPiece; r < end; ++r) {
      const storage::StrView cell = storage::column_cell_text(column, static_cast<std::uint32_t>(r));
      (*hashes)[r] = cell.is_text() ? text_hash(cell.text()) : storage::kNotTextHash;
    }
    return true;
  });
  if (state.stop.load(std::memory_order_acquire)) return executor::fail(parallel::region_take_error(state));
  row_hashes_ = storage::store_keep_text_hashes(*store_, key_, std::move(hashes));
  return {};
}

}  // namespace tessel::graph::languages::cypher::statement
