/*
 * Takes writes to a chain of segments: finds the segment concerned, makes it and the column to be
 * changed this store's own, and stores the value, changing the column's kind when the value does
 * not fit. Writes to existing rows go through `locate_mut`, appends through `tail_mut`, which may
 * start a new segment. A column given up for one of another kind goes to `displace`, whose list
 * `take_pending_entries` hands over. For one new row, `push_id` and `push_title` must run before
 * `push_row`, which fills in a null where they did not and only then counts the row.
 */
#include "graph/storage/column_store/column_store.hpp"

#include <string>

#include "error/internal_fault.hpp"
#include "graph/storage/growth/storage_growth_meter.hpp"

// The write side of a column store: cells, rows, ids and titles, widening and continuation segments.
namespace tessel::graph::storage::column_store {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// An error and an outcome other than `stored` both count as a refusal.
bool pushed(const PushResult& result) { return result && *result == PushOutcome::stored; }

// A column of `kind` holding `rows` null cells.
TypedColumn null_column(std::string_view kind, std::uint64_t rows) {
  TypedColumn column = TypedColumn::from_kind_name(kind);
  for (std::uint64_t row = 0; row < rows; ++row) column.push_null();
  return column;
}

// Appends `value` to a shared column, replacing the column by the promoted one when it does not fit;
// answers the replaced column, if any.
SharedColumn push_or_promote(SharedColumn& column, const Value& value) {
  // A column that another store shares is copied first, so the push does not show there.
  if (pushed(column_make_unique_for_write(column, value).push(value))) return nullptr;
  SharedColumn old = std::move(column);
  // The value is not pushed again: the promoted column already holds it.
  column = std::make_shared<TypedColumn>(old->push_promoting(value));
  return old;
}

}  // namespace

// Walks the chain, turning a global row into a segment's own. With segments of 100 and 50 rows,
// row 120 gives the second segment and row 20, and row 150 gives nothing. Each segment stepped
// into is made unique, so the pointer can be written through.
std::optional<std::pair<ColumnStore*, std::uint32_t>> ColumnStore::locate_mut(std::uint32_t row) {
  ColumnStore* segment = this;
  while (row >= segment->rows && segment->next != nullptr) {
    row -= segment->rows;
    segment = &make_unique_segment(segment->next);
  }
  if (row >= segment->rows) return std::nullopt;
  return std::pair(segment, row);
}

// Call this only when about to append: `next_segment_mut` may create a segment. `rows_before` is
// what turns the tail's row into a global one.
ColumnStore& ColumnStore::tail_mut(std::uint32_t& rows_before) {
  rows_before = 0;
  ColumnStore* segment = this;
  while (ColumnStore* following = segment->next_segment_mut()) {
    rows_before += segment->rows;
    segment = following;
  }
  return *segment;
}

// Records nothing unless the segment keeps a list, or when `old` is null, so callers can pass on
// what `push_or_promote` answers untested. The slot means something for property columns only.
void ColumnStore::displace(SharedColumn old, DisplacedWhich which, std::uint16_t slot) {
  if (displaced && old != nullptr) displaced->push_back(DisplacedColumn{std::move(old), which, slot, false});
}

void ColumnStore::replace_column(std::uint16_t slot, TypedColumn column) {
  SharedColumn old = std::exchange(columns[slot], std::make_shared<TypedColumn>(std::move(column)));
  displace(std::move(old), DisplacedWhich::property, slot);
}

void ColumnStore::replace_title_column(TypedColumn column) {
  SharedColumn old = std::exchange(title_column, std::make_shared<TypedColumn>(std::move(column)));
  displace(std::move(old), DisplacedWhich::title, 0);
}

// Marks are kept only where a mapped base or an overflow bag exists; elsewhere the null cell in
// the column is all there is. The set may be shared with other stores, so it is copied before a
// change.
void ColumnStore::set_explicit_null(std::uint32_t row, std::uint16_t slot, bool is_null) {
  const std::uint64_t cell = explicit_null_cell(row, slot);
  if (is_null) {
    if (mapped_base == nullptr && !has_overflow_bag()) return;
    if (explicit_nulls == nullptr) explicit_nulls = std::make_shared<ExplicitNulls>();
    if (explicit_nulls.use_count() > 1) explicit_nulls = std::make_shared<ExplicitNulls>(*explicit_nulls);
    explicit_nulls->insert(cell);
    return;
  }
  // Tested before the copy below, so that an ordinary write to an unmarked cell does not duplicate
  // a shared set.
  if (explicit_nulls == nullptr || !explicit_nulls->contains(cell)) return;
  if (explicit_nulls.use_count() > 1) explicit_nulls = std::make_shared<ExplicitNulls>(*explicit_nulls);
  explicit_nulls->erase(cell);
  if (explicit_nulls->empty()) explicit_nulls.reset();
}

// Makes room for a kind of value, but does not store it: the caller sets or pushes it afterwards.
// A column holding values keeps them, as int64 if unique ids can be turned into that for this
// value, otherwise as mixed. A column of nulls alone has nothing to keep and is rebuilt with as
// many nulls in the value's own kind, which avoids mixed.
void ColumnStore::widen_column(std::uint16_t slot, const Value& value) {
  const std::string_view target = column_kind_for_value(value, KindPurpose::id_or_widen);
  const TypedColumn& old = *columns[slot];
  std::optional<TypedColumn> widened;
  if (target == "mixed" || old.has_any_value()) {
    widened = old.uniqueid_to_int64(value.kind());
    if (!widened) widened = old.to_mixed();
  } else {
    widened = null_column(target, old.row_count());
  }
  replace_column(slot, std::move(*widened));
  dirty = true;
}

bool ColumnStore::set_cell(std::uint32_t row, std::uint16_t slot, const Value& value) {
  if (row >= rows) {
    if (slot >= schema->size() || next == nullptr) return false;
    // Passed on by key, not by slot: the next segment may have a schema of its own with other slot
    // numbers.
    const PropertyKey key = schema->keys()[slot];
    return make_unique_segment(next).set_value(row - rows, key, value);
  }
  if (slot >= columns.size()) return false;
  if (!column_make_unique_for_write(columns[slot], value).set(row, value)) {
    widen_column(slot, value);
    columns[slot]->set(row, value);
  }
  dirty = true;
  set_explicit_null(row, slot, value.is_null());
  // `add_column` already counted a cell for every row of a column made during this write, so
  // filling one is noted as prepaid and not charged twice.
  if (fresh_write != 0 && fresh_write == StorageGrowthMeter::write() && slot >= fresh_from)
    StorageGrowthMeter::note_prepaid_cell();
  return true;
}

std::uint16_t ColumnStore::add_column(PropertyKey key, std::string_view kind_name) {
  dirty = true;
  // The key is added to a schema of this segment's own, so that sharers do not gain a key without
  // a column.
  if (schema.use_count() > 1) schema = std::make_shared<TypeSchema>(*schema);
  const std::uint16_t slot = schema->slot_for(key);
  // A new column holds a cell for every row of the segment, not only for the row being set: a write that
  // adds many keys to a type of many rows makes the process hold keys x rows cells, far past what its
  // charges for the values set count, so each column is counted as storage the write grows by (a mixed
  // column's values, which its heap estimate leaves out, and the column object included).
  const std::uint64_t write = StorageGrowthMeter::write();
  // Only the first column added in a write moves the mark. If the segment had 4 columns then,
  // `fresh_from` stays 4 while slots 4, 5 and 6 are added, and a set to slot 2 is not prepaid.
  if (write != fresh_write) {
    fresh_write = write;
    fresh_from = columns.size();
  }
  const auto add = [&](std::string_view kind) {
    columns.push_back(std::make_shared<TypedColumn>(null_column(kind, rows)));
    const TypedColumn& made = *columns.back();
    const std::uint64_t values = made.kind() == ColumnKind::mixed ? std::uint64_t{rows} * sizeof(Value) : made.heap_bytes();
    StorageGrowthMeter::note(values + sizeof(TypedColumn));
  };
  // Slots of keys that another segment added to a shared schema get null columns, so that this
  // column lands at its own slot.
  while (columns.size() < slot) add("mixed");
  // With 3 columns and slot 5, the loop has filled slots 3 and 4 and the key's column goes in
  // here. A slot that already has a column keeps it, and `kind_name` is ignored.
  if (slot == columns.size()) add(kind_name);
  return slot;
}

// The declared kind matters only when the key is new to the row's segment; a name that is no
// column kind falls back to the kind chosen from the value.
bool ColumnStore::set_value(std::uint32_t row, PropertyKey key, const Value& value,
                            std::optional<std::string_view> declared_kind) {
  const auto located = locate_mut(row);
  if (!located) return false;
  auto [segment, local] = *located;
  auto slot = segment->schema->slot_of(key);
  if (!slot) {
    std::optional<std::string_view> kind;
    if (declared_kind) kind = column_kind_from_name(*declared_kind);
    slot = segment->add_column(key, kind ? *kind : column_kind_for_value(value, KindPurpose::property));
  }
  return segment->set_cell(local, *slot, value);
}

void ColumnStore::push_id(const Value& value) {
  std::uint32_t before = 0;
  ColumnStore& tail = tail_mut(before);
  tail.dirty = true;
  if (tail.id_column == nullptr) {
    // The new column starts empty, so the first id has to come with the segment's first row.
    tail.id_column = std::make_shared<TypedColumn>(
        TypedColumn::from_kind_name(column_kind_for_value(value, KindPurpose::id_or_widen)));
  }
  tail.displace(push_or_promote(tail.id_column, value), DisplacedWhich::id, 0);
}

void ColumnStore::push_title(const Value& value) {
  std::uint32_t before = 0;
  ColumnStore& tail = tail_mut(before);
  tail.dirty = true;
  if (tail.title_column == nullptr) {
    // Any other first title starts a string column, which the push below promotes if it refuses
    // the value.
    const bool integer = value.is(ValueKind::UniqueId) || value.is(ValueKind::Int64);
    tail.title_column = std::make_shared<TypedColumn>(TypedColumn::from_kind_name(integer ? "int64" : "string"));
  }
  tail.displace(push_or_promote(tail.title_column, value), DisplacedWhich::title, 0);
}

// Gives every column of the tail exactly one cell, a value or a null, which keeps the columns
// equally long. Missing columns are added first, while `rows` still excludes the new row, so they
// are filled with nulls just up to it.
std::uint32_t ColumnStore::push_row(std::span<const std::pair<PropertyKey, Value>> properties) {
  std::uint32_t before = 0;
  ColumnStore& tail = tail_mut(before);
  tail.dirty = true;
  const std::uint32_t row = tail.rows;
  for (const auto& [key, value] : properties) {
    // A key of a shared schema may have no column in this segment yet; it gets one at its slot.
    const auto slot = tail.schema->slot_of(key);
    if (!slot || *slot >= tail.columns.size()) tail.add_column(key, column_kind_for_value(value, KindPurpose::property));
  }
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  tail.slot_scratch.assign(tail.columns.size(), kNone);
  // Maps each slot to its property's index. For a key given twice the later index overwrites the
  // earlier, so the last value wins.
  for (std::uint32_t i = 0; i < properties.size(); ++i) tail.slot_scratch[*tail.schema->slot_of(properties[i].first)] = i;
  for (std::uint16_t slot = 0; slot < tail.columns.size(); ++slot) {
    if (tail.slot_scratch[slot] == kNone) {
      column_make_unique_for_write(tail.columns[slot], Value::null()).push_null();
      continue;
    }
    const Value& value = properties[tail.slot_scratch[slot]].second;
    if (!pushed(column_make_unique_for_write(tail.columns[slot], value).push(value))) {
      tail.widen_column(slot, value);
      // The widened column is a fresh heap column of a kind that takes the value: should it still refuse,
      // the row would be a cell short and every later row of the column off by one.
      if (!pushed(tail.columns[slot]->push(value))) {
        error::raise_internal_fault("a column widened for a " + std::string(datatypes::value_kind_name(value.kind())) +
                                    " value refused it at row " + std::to_string(row));
      }
    }
  }
  // At row 7, a count of 8 means `push_id` has already run for this row; a count of 7 means it has
  // not, and a null keeps later ids in line.
  if (tail.id_column != nullptr && tail.id_column->row_count() <= row) {
    column_make_unique_for_write(tail.id_column, Value::null()).push_null();
  }
  if (tail.title_column != nullptr && tail.title_column->row_count() <= row) {
    column_make_unique_for_write(tail.title_column, Value::null()).push_null();
  }
  // Counted last, since `add_column` and the checks above rely on the old count.
  ++tail.rows;
  tail.absent_rows.push_back(0);
  return before + row;
}

bool ColumnStore::set_title(std::uint32_t row, const Value& value) {
  const auto located = locate_mut(row);
  if (!located) return false;
  auto [segment, local] = *located;
  if (segment->title_column == nullptr) {
    if (segment->mapped_base == nullptr) return false;
    segment->dirty = true;
    TypedColumn titles(ColumnKind::mixed);
    // Copies the base's titles before one is changed, with null for a missing one so that rows
    // keep their numbers. Mixed takes whatever kinds the base holds.
    for (std::uint32_t r = 0; r < segment->mapped_base->row_count; ++r) {
      (void)titles.push(segment->mapped_base->row_title(r).value_or(Value::null()));
    }
    segment->replace_title_column(std::move(titles));
  }
  if (local >= segment->title_column->row_count()) return false;
  if (column_make_unique_for_write(segment->title_column, value).set(local, value)) return true;
  std::optional<TypedColumn> replacement = segment->title_column->uniqueid_to_int64(value.kind());
  // The value is set in the replacement before it is installed; mixed is the fallback when int64
  // cannot be had or still refuses.
  if (!replacement || !replacement->set(local, value)) {
    replacement = segment->title_column->to_mixed();
    replacement->set(local, value);
  }
  segment->replace_title_column(std::move(*replacement));
  return true;
}

std::vector<DisplacedColumn> ColumnStore::take_pending_entries() {
  std::vector<DisplacedColumn> entries;
  if (displaced) entries = std::exchange(*displaced, {});
  // An empty list is skipped so that a shared next segment is not copied for nothing.
  if (next != nullptr && next->displaced && !next->displaced->empty()) {
    for (DisplacedColumn& entry : make_unique_segment(next).take_pending_entries()) {
      entry.next_segment = true;
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

// Answers the segment that pushes should go on to, or null when they belong in this one. Rows are
// never pushed into a segment over a mapped base, so that one gets a continuation at once.
ColumnStore* ColumnStore::next_segment_mut() {
  if (next != nullptr) return &make_unique_segment(next);
  if (mapped_base != nullptr) {
    next = std::make_shared<ColumnStore>();
    return next.get();
  }
  if (split_state != 1) return nullptr;
  // The choice to split is made once, at the first push after arming, whichever way it falls.
  split_state = 2;
  const auto shared = [](const SharedColumn& column) { return column != nullptr && column.use_count() > 1; };
  const bool any_shared = std::any_of(columns.begin(), columns.end(), shared) || shared(id_column) || shared(title_column);
  // Splitting pays only when a push would copy a large shared column; a small or unshared segment
  // goes on growing in place.
  if (rows < kSplitRows || !any_shared) return nullptr;
  auto continuation = std::make_shared<ColumnStore>();
  // The same schema and the same kinds in the same order, so slots agree between the two segments.
  continuation->schema = schema;
  for (const SharedColumn& column : columns) continuation->columns.push_back(std::make_shared<TypedColumn>(column->kind()));
  if (id_column != nullptr) continuation->id_column = std::make_shared<TypedColumn>(id_column->kind());
  if (title_column != nullptr) continuation->title_column = std::make_shared<TypedColumn>(title_column->kind());
  next = std::move(continuation);
  return next.get();
}

void ColumnStore::init_pending(std::shared_ptr<TypeSchema> pending_schema, const DeclaredKinds& declared,
                               const StringInterner& names) {
  // Runs before the first push, or `next_segment_mut` will have made a continuation without this
  // schema and these kinds.
  if (mapped_base != nullptr && next == nullptr) {
    next = std::make_shared<ColumnStore>(ColumnStore::create(std::move(pending_schema), declared, names));
  }
}

void ColumnStore::mark_absent(std::uint32_t row) {
  const auto located = locate_mut(row);
  if (!located) return;
  auto [segment, local] = *located;
  // The flags may be shorter than the segment; rows past their end count as present. Marking row 4
  // of an empty list makes five flags, the last one set.
  if (segment->absent_rows.size() <= local) segment->absent_rows.resize(local + 1, 0);
  segment->absent_rows[local] = 1;
}

void ColumnStore::clear_absent(std::uint32_t row) {
  const auto located = locate_mut(row);
  if (!located) return;
  auto [segment, local] = *located;
  if (local < segment->absent_rows.size()) segment->absent_rows[local] = 0;
}

}  // namespace tessel::graph::storage::column_store
