/*
 * Cuts a segment chain back for rollback, sizes it, checks it, moves its columns to files, merges
 * it into one segment and scans it for values. Several operations handle their own segment and
 * hand the remainder to `next`, converting between chain and segment row numbers with this
 * segment's `rows`. Parts may be shared with snapshots, so truncating and spilling take a uniquely
 * held copy before changing one, while estimates, checks and scans only read.
 */
#include "graph/storage/column_store/column_store.hpp"

#include "graph/storage/column_store/mapped_column_store.hpp"

// Whole-store operations: truncation for rollback, size estimates, spilling, flattening and scans.
namespace tessel::graph::storage::column_store {

using datatypes::Value;

void ColumnStore::overlay_truncate(std::uint32_t row_limit, std::size_t slots) {
  if (explicit_nulls == nullptr) return;
  // Another store may hold the same set, so erasing in place would bring back values that are null
  // there.
  if (explicit_nulls.use_count() > 1) explicit_nulls = std::make_shared<ExplicitNulls>(*explicit_nulls);
  // A cell packs both numbers: row 5, slot 3 is 5 * 65536 + 3 = 327683, and the shift and the mask
  // give back 5 and 3.
  hashing::erase_if(*explicit_nulls, [&](std::uint64_t cell) {
    return (cell >> 16) >= row_limit || (cell & 0xFFFF) >= slots;
  });
  if (explicit_nulls->empty()) explicit_nulls.reset();
}

void ColumnStore::truncate_columns(std::shared_ptr<TypeSchema> saved_schema, std::size_t count) {
  // The guard lets the list only shrink; growing it would append null column pointers, which the
  // readers dereference unchecked.
  if (columns.size() >= count) columns.resize(count);
  overlay_truncate(rows, count);
  schema = std::move(saved_schema);
}

void ColumnStore::truncate_rows(std::uint32_t n) {
  // The cut lies in a later segment. With 100 rows here and n = 130, the next segment keeps 30;
  // with n = 100 it keeps none and is dropped.
  if (next != nullptr && n >= rows) {
    ColumnStore& following = make_unique_segment(next);
    following.truncate_rows(n - rows);
    if (following.total_rows() == 0) next.reset();
    return;
  }
  if (n >= rows) return;
  // No value is about to be written, so null is passed just to obtain a column that snapshots do
  // not share.
  for (SharedColumn& column : columns) column_make_unique_for_write(column, Value::null()).truncate(n);
  if (id_column != nullptr) column_make_unique_for_write(id_column, Value::null()).truncate(n);
  if (title_column != nullptr) column_make_unique_for_write(title_column, Value::null()).truncate(n);
  // The flags may cover fewer rows than the segment has, since a row past their end reads as
  // present.
  if (absent_rows.size() > n) absent_rows.resize(n);
  // Entries below `n` were each written while the list held every earlier row, so they stay right.
  if (row_nodes != nullptr && row_nodes->size() > n) {
    if (row_nodes.use_count() > 1) row_nodes = std::make_shared<std::vector<std::uint32_t>>(*row_nodes);
    row_nodes->resize(n);
  }
  // Null marks of the removed rows go too, or a row pushed later under the same number could
  // inherit them.
  overlay_truncate(n, columns.size());
  rows = n;
}

// Parts shared with other stores are counted in full here, so estimates of several stores cannot
// simply be added up. File-backed overflow parts and the mapped base add nothing.
std::uint64_t ColumnStore::memory_estimate() const {
  std::uint64_t bytes = 0;
  for (const SharedColumn& column : columns) bytes += column->byte_size();
  if (id_column != nullptr) bytes += id_column->byte_size();
  if (title_column != nullptr) bytes += title_column->byte_size();
  if (overflow_offsets != nullptr && !overflow_offsets->is_file_backed()) bytes += 8 * overflow_offsets->len();
  if (overflow_data != nullptr && !overflow_data->is_file_backed()) bytes += overflow_data->len();
  if (explicit_nulls != nullptr) bytes += 9 * explicit_nulls->capacity();
  bytes += absent_rows.size();
  return bytes + (next != nullptr ? next->memory_estimate() : 0);
}

// Counts the columns, ids and titles, the parts that `spill` writes out; the overflow bag and the
// null set stay where they are and are left out.
std::uint64_t ColumnStore::heap_bytes() const {
  std::uint64_t bytes = 0;
  for (const SharedColumn& column : columns) bytes += column->heap_bytes();
  if (id_column != nullptr) bytes += id_column->heap_bytes();
  if (title_column != nullptr) bytes += title_column->heap_bytes();
  return bytes + (next != nullptr ? next->heap_bytes() : 0);
}

std::expected<void, mapped::IoError> ColumnStore::check_intact() const {
  for (const ColumnStore* segment = this; segment != nullptr; segment = segment->next.get()) {
    for (const SharedColumn& column : segment->columns)
      if (auto intact = column->check_intact(); !intact) return intact;
    // Iterating over addresses avoids copying the shared pointers; either column may be missing.
    for (const SharedColumn* column : {&segment->id_column, &segment->title_column})
      if (*column != nullptr)
        if (auto intact = (*column)->check_intact(); !intact) return intact;
    if (segment->overflow_offsets != nullptr)
      if (auto intact = segment->overflow_offsets->check_intact(); !intact) return intact;
    if (segment->overflow_data != nullptr)
      if (auto intact = segment->overflow_data->check_intact(); !intact) return intact;
    if (segment->mapped_base != nullptr && segment->mapped_base->bytes != nullptr)
      if (auto intact = segment->mapped_base->bytes->check_intact(); !intact) return intact;
  }
  return {};
}

std::expected<void, mapped::IoError> ColumnStore::spill(const std::filesystem::path& dir) {
  if (next != nullptr) {
    if (auto spilled = make_unique_segment(next).spill(dir); !spilled) return spilled;
  }
  // File names such as slot_0 repeat in each segment, so the store id in the path keeps the
  // segments' files apart.
  const std::filesystem::path segment_dir = dir / std::to_string(store_id);
  std::error_code error;
  std::filesystem::create_directories(segment_dir, error);
  if (error) return std::unexpected(error::IoError::from_errno(error.value()));
  for (std::size_t slot = 0; slot < schema->size() && slot < columns.size(); ++slot) {
    // Made unique first, so a snapshot sharing the column keeps its own unspilled one.
    auto& column = column_make_unique_for_write(columns[slot], Value::null());
    if (auto spilled = column.spill(segment_dir, "slot_" + std::to_string(slot)); !spilled) return spilled;
  }
  if (id_column != nullptr) {
    if (auto spilled = column_make_unique_for_write(id_column, Value::null()).spill(segment_dir, "__id__"); !spilled) {
      return spilled;
    }
  }
  if (title_column != nullptr) {
    auto spilled = column_make_unique_for_write(title_column, Value::null()).spill(segment_dir, "__title__");
    if (!spilled) return spilled;
  }
  // Cleared only after each column succeeded. An earlier return leaves the flag as it was,
  // although columns before the failing one are already spilled.
  dirty = false;
  return {};
}

// Rows are appended in chain order, so global row numbers do not change: with 100 rows here, local
// row 3 of the next segment becomes row 103.
void ColumnStore::flatten() {
  if (mapped_base != nullptr || next == nullptr) return;
  // Disarming the split and detaching the chain come before the pushes, so that the rows land in
  // this segment and not in a continuation. `detached` keeps the old segments alive while they are
  // read.
  split_state = 0;
  const std::shared_ptr<ColumnStore> detached = std::exchange(next, nullptr);
  // Decided once for the whole run, so that ids and titles grow in step with the rows; a row
  // lacking one gets a null.
  const bool with_ids = detached->id_column != nullptr;
  const bool with_titles = detached->title_column != nullptr;
  RowProperties properties;
  for (const ColumnStore* segment = detached.get(); segment != nullptr; segment = segment->next.get()) {
    for (std::uint32_t local = 0; local < segment->rows; ++local) {
      if (with_ids) {
        std::optional<Value> id;
        if (segment->mapped_base != nullptr) {
          id = segment->mapped_base->row_id(local);
        } else if (segment->id_column != nullptr) {
          id = segment->id_column->get(local);
        }
        push_id(id.value_or(Value::null()));
      }
      if (with_titles) {
        std::optional<Value> title;
        // The order is the reverse of the id's: a typed title column takes precedence over the
        // base.
        if (segment->title_column != nullptr) {
          title = segment->title_column->get(local);
        } else if (segment->mapped_base != nullptr) {
          title = segment->mapped_base->row_title(local);
        }
        push_title(title.value_or(Value::null()));
      }
      // Gives nothing for an absent row, which is still pushed, empty, to hold its number and then
      // marked absent.
      segment->row_properties(local, properties);
      const std::uint32_t row = push_row(properties);
      if (segment->row_is_absent(local)) mark_absent(row);
    }
  }
}

// Layers are scanned independently, without regard to absent rows or to values hidden by a higher
// layer, so the result can name rows whose visible cells do not match. The set keeps a row once
// even if several layers report it.
std::set<std::uint32_t> ColumnStore::scan_overflow_rows(const std::function<bool(const Value&)>& predicate) const {
  std::set<std::uint32_t> found;
  const auto scan_mixed = [&](const SharedColumn& column) {
    if (column == nullptr || column->kind() != ColumnKind::mixed) return;
    const auto& values = std::get<MixedCells>(column->cells()).values;
    for (std::uint32_t row = 0; row < values.size(); ++row) {
      if (predicate(values[row])) found.insert(row);
    }
  };
  for (const SharedColumn& column : columns) scan_mixed(column);
  scan_mixed(title_column);
  if (overflow_offsets != nullptr) {
    // There is one more offset than rows, and the 64-bit sum cannot wrap.
    for (std::uint32_t row = 0; std::uint64_t{row} + 1 < overflow_offsets->len(); ++row) {
      const auto record = byte_buffer_record_bytes(overflow_offsets.get(), overflow_data.get(), row);
      if (!record.empty() && overflow_record_for_each(record, predicate)) found.insert(row);
    }
  }
  if (mapped_base != nullptr) {
    for (std::uint32_t row = 0; row < mapped_base->row_count; ++row) {
      const auto record = mapped_base->row_overflow_bytes(row);
      if (record && overflow_record_for_each(*record, predicate)) found.insert(row);
    }
  }
  if (next != nullptr) {
    // The recursive call numbers rows from its own segment, so they are shifted past this one's:
    // local row 2 after 100 rows is 102.
    for (const std::uint32_t row : next->scan_overflow_rows(predicate)) found.insert(rows + row);
  }
  return found;
}

}  // namespace tessel::graph::storage::column_store
