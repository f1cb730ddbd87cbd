/*
 * Reads, changes and appends single cells of a column whose storage is a variant indexed by kind.
 * Cell access goes through cells(), which decodes a deferred column first, while the kind and row
 * count are answered without decoding. Fixed-width values pass through encode_fixed and
 * decode_fixed, text goes through the string helpers, and mixed cells hold the value itself. A
 * value that does not fit is refused with the column unchanged, and push_promoting can then build
 * a new column that takes it.
 */
#include "graph/storage/column_store/typed_column.hpp"

#include "graph/storage/column_store/overloaded.hpp"

#include <bit>
#include <type_traits>

#include "datatypes/civil_date.hpp"
#include "graph/storage/scan/cell_time.hpp"

namespace tessel::graph::storage::column_store {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// The element a fixed-width column of `kind` stores for a non-null value, or none when it does not fit.
template <class T>
std::optional<T> encode_fixed(ColumnKind kind, const Value& value) {
  // The switch below looks only at the value's kind and its casts check no range, so this is the
  // one test of whether the value suits the column. It has to come before any cast.
  if (!column_kind_accepts(kind, value)) return std::nullopt;
  switch (value.kind()) {
    case ValueKind::UniqueId: return static_cast<T>(value.as_unique_id());
    case ValueKind::Int64: return static_cast<T>(value.as_int64());
    case ValueKind::Float64: return static_cast<T>(value.as_float64());
    case ValueKind::Boolean: return static_cast<T>(value.as_boolean() ? 1 : 0);
    case ValueKind::DateTime: return static_cast<T>(value.as_date().days);
    case ValueKind::Timestamp: return static_cast<T>(timestamp_to_micros(value.as_timestamp()));
    default: return std::nullopt;
  }
}

template <class T>
std::optional<Value> decode_fixed(ColumnKind kind, T element) {
  // The kind must be passed in because T does not settle it: int64 and timestamp columns both
  // store std::int64_t.
  switch (kind) {
    case ColumnKind::int64: return Value::int64(static_cast<std::int64_t>(element));
    case ColumnKind::float64: return Value::float64(static_cast<double>(element));
    case ColumnKind::uniqueid: return Value::unique_id(static_cast<std::uint32_t>(element));
    // Any nonzero byte reads as true, although encode_fixed writes only 0 or 1.
    case ColumnKind::boolean: return Value::boolean(element != 0);
    case ColumnKind::date: {
      // A day count that gives no date reads as no value; the timestamp case does the same.
      const auto date = datatypes::date_from_days(static_cast<std::int64_t>(element));
      return date ? std::optional(Value::date(*date)) : std::nullopt;
    }
    case ColumnKind::timestamp: {
      const auto timestamp = timestamp_from_micros(static_cast<std::int64_t>(element));
      return timestamp ? std::optional(Value::timestamp(*timestamp)) : std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Tests the row against the null mask only. Reading the element afterwards relies on both arrays
// having the same length, which push_with_null keeps; u32_value_at and u64_value_at also test the
// length of the values.
template <class T>
[[gnu::always_inline]] inline bool fixed_has_value(const FixedCells<T>& cells, std::uint64_t row) {
  return row < cells.nulls.len() && cells.nulls.get(row) == 0;
}

// The stored text of a non-null string row (its replacement first); none for a null row, a row beyond
// the column or offsets that do not describe a range inside the data.
std::optional<std::string_view> string_text(const StringCells& cells, std::uint64_t row) {
  if (row >= cells.nulls.len() || cells.nulls.get(row) != 0) return std::nullopt;
  // The null flag was tested first, so it decides even when a replacement exists. The empty test
  // spares columns without rewritten cells a hash lookup per read.
  if (!cells.replacements.empty()) {
    if (auto found = cells.replacements.find(static_cast<std::uint32_t>(row)); found != cells.replacements.end()) {
      return std::string_view(found->second);
    }
  }
  // Row i needs offsets i and i+1. With offsets {0, 3, 3, 5}, row 0 is bytes 0 to 3, row 1 is
  // empty and row 2 is bytes 3 to 5; a row 3 would need a fifth offset.
  if (row + 1 >= cells.offsets.len()) return std::nullopt;
  const std::uint64_t start = cells.offsets.get(row);
  const std::uint64_t end = cells.offsets.get(row + 1);
  if (start > end || end > cells.data.len()) return std::nullopt;
  return cells.data.text(start, end);
}

bool set_string(StringCells& cells, std::uint64_t row, const Value& value) {
  if (row >= cells.nulls.len()) return false;
  const auto key = static_cast<std::uint32_t>(row);
  if (value.is_null()) {
    // Only the replacement is dropped; the row's offsets and bytes stay. A later text for this row
    // goes into replacements whatever its length, because the in-place path requires the null flag
    // to be 0.
    cells.replacements.erase(key);
    cells.nulls.set(row, 1);
    return true;
  }
  if (!value.is(ValueKind::String)) return false;
  const std::string& text = value.as_string();
  // An existing replacement must be updated where it is, even if the new text has the original
  // length: readers consult it first, so bytes written to the data would stay hidden.
  if (auto found = cells.replacements.find(key); found != cells.replacements.end()) {
    found->second = text;
  } else if (!(cells.nulls.get(row) == 0 && row + 1 < cells.offsets.len() &&
               cells.offsets.get(row + 1) - cells.offsets.get(row) == text.size() &&
               cells.data.write_at(cells.offsets.get(row),
                                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))) {
    // write_at stands last in the condition because it performs the write, and a refusal lands
    // here. A cell "abc" set to "xyz" can be overwritten in place, while "abcd" would run into the
    // next row and becomes a replacement.
    cells.replacements.insert_or_assign(key, text);
  }
  cells.nulls.set(row, 0);
  return true;
}

PushResult push_string(StringCells& cells, const Value& value) {
  if (!value.is_null() && !value.is(ValueKind::String)) return PushOutcome::rejected;
  // The three lengths are taken before anything is appended, so a failure at any step can be
  // undone. Otherwise leftover text or an unmatched offset would shift the rows pushed later.
  const std::uint64_t data_before = cells.data.len();
  const std::uint64_t offsets_before = cells.offsets.len();
  const std::uint64_t nulls_before = cells.nulls.len();
  auto restore = [&](const mapped::IoError& error) -> PushResult {
    cells.data.truncate(data_before);
    cells.offsets.truncate(offsets_before);
    cells.nulls.truncate(nulls_before);
    return std::unexpected(error);
  };
  if (value.is_null()) {
    // A null row adds no text and repeats the last end offset: {0, 3} becomes {0, 3, 3}, so the
    // next row still starts at 3.
    const std::uint64_t last = offsets_before == 0 ? 0 : cells.offsets.get(offsets_before - 1);
    if (auto pushed = cells.offsets.push(last); !pushed) return restore(pushed.error());
    if (auto pushed = cells.nulls.push(1); !pushed) return restore(pushed.error());
    return PushOutcome::stored;
  }
  if (auto appended = cells.data.append(std::string_view(value.as_string())); !appended) {
    return restore(appended.error());
  }
  // The end offset is the data length after the append, so the text has to go in first. Pushing
  // "de" after "abc" turns offsets {0, 3} into {0, 3, 5}.
  if (auto pushed = cells.offsets.push(cells.data.len()); !pushed) return restore(pushed.error());
  if (auto pushed = cells.nulls.push(0); !pushed) return restore(pushed.error());
  return PushOutcome::stored;
}

}  // namespace

// The alternative is chosen by index because kind() is read back from that index, and because the
// type of int64 and timestamp cells occurs twice in the variant. These numbers must follow the
// order of ColumnKind.
TypedColumn::TypedColumn(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::int64: cells_.emplace<0>(); break;
    case ColumnKind::float64: cells_.emplace<1>(); break;
    case ColumnKind::uniqueid: cells_.emplace<2>(); break;
    case ColumnKind::boolean: cells_.emplace<3>(); break;
    case ColumnKind::date: cells_.emplace<4>(); break;
    case ColumnKind::timestamp: cells_.emplace<5>(); break;
    case ColumnKind::string: cells_.emplace<6>(); break;
    case ColumnKind::mixed: cells_.emplace<7>(); break;
  }
}

std::uint64_t TypedColumn::row_count() const {
  // Asking cells() here would force the decode, so the saved count answers instead.
  if (is_deferred()) return deferred_->rows;
  return std::visit(Overloaded{[](const MixedCells& cells) -> std::uint64_t { return cells.values.size(); },
                               [](const auto& cells) -> std::uint64_t { return cells.nulls.len(); }},
                    cells());
}

std::optional<Value> TypedColumn::get(std::uint64_t row) const {
  // The cells first: a deferred column's decode runs before its kind is read back from them.
  const ColumnCells& column_cells = cells();
  const auto column_kind = static_cast<ColumnKind>(column_cells.index());
  return std::visit(
      Overloaded{[&]<class T>(const FixedCells<T>& cells) -> std::optional<Value> {
                   if (!fixed_has_value(cells, row)) return std::nullopt;
                   return decode_fixed(column_kind, cells.values.get(row));
                 },
                 [&](const StringCells& cells) -> std::optional<Value> {
                   const auto text = string_text(cells, row);
                   // The text is copied into an owned value; get_str borrows it instead.
                   return text ? std::optional(Value::string(std::string(*text))) : std::nullopt;
                 },
                 [&](const MixedCells& cells) -> std::optional<Value> {
                   if (row >= cells.values.size() || cells.values[row].is_null()) return std::nullopt;
                   return cells.values[row];
                 }},
      column_cells);
}

StrView TypedColumn::get_str(std::uint64_t row) const {
  if (const auto* cells = std::get_if<StringCells>(&this->cells())) {
    // The view points into the column's data or into a replacement string, so it must not be used
    // after the cell is changed or the column is gone.
    const auto text = string_text(*cells, row);
    return text ? StrView::borrowed(*text) : StrView::absent();
  }
  if (const Value* cell = mixed_cell(row)) {
    return cell->is(ValueKind::String) ? StrView::borrowed(cell->as_string()) : StrView::not_string();
  }
  // Reached by fixed-width columns, and by mixed columns when mixed_cell found nothing. A null or
  // out-of-range row is absent, and a number, date or boolean is not a string.
  return has_value(row) ? StrView::not_string() : StrView::absent();
}

bool TypedColumn::has_value(std::uint64_t row) const {
  return std::visit(Overloaded{[&](const MixedCells& cells) {
                                 return row < cells.values.size() && !cells.values[row].is_null();
                               },
                               [&](const auto& cells) { return row < cells.nulls.len() && cells.nulls.get(row) == 0; }},
                    cells());
}

bool TypedColumn::has_any_value() const {
  // Stops at the first value found; a column of nulls is walked to its end, and an empty one gives
  // false.
  for (std::uint64_t row = 0, rows = row_count(); row < rows; ++row) {
    if (has_value(row)) return true;
  }
  return false;
}

bool TypedColumn::set(std::uint64_t row, const Value& value) {
  const ColumnKind column_kind = kind();
  return std::visit(Overloaded{[&]<class T>(FixedCells<T>& cells) {
                                 if (row >= cells.values.len() || row >= cells.nulls.len()) return false;
                                 if (value.is_null()) {
                                   // The element is zeroed as well as flagged, keeping the rule
                                   // that a null row holds 0 and leaving no old value behind the
                                   // flag.
                                   cells.values.set(row, T{});
                                   cells.nulls.set(row, 1);
                                   return true;
                                 }
                                 // Encoding comes before either array is touched, so a value that
                                 // does not fit leaves the old cell whole.
                                 const auto element = encode_fixed<T>(column_kind, value);
                                 if (!element) return false;
                                 cells.values.set(row, *element);
                                 cells.nulls.set(row, 0);
                                 return true;
                               },
                               [&](StringCells& cells) { return set_string(cells, row, value); },
                               [&](MixedCells& cells) {
                                 if (row >= cells.values.size()) return false;
                                 cells.values[row] = value;
                                 return true;
                               }},
                    cells());
}

PushResult TypedColumn::push(const Value& value) {
  const ColumnKind column_kind = kind();
  return std::visit(Overloaded{[&]<class T>(FixedCells<T>& cells) -> PushResult {
                                 if (value.is_null()) {
                                   if (auto pushed = push_with_null<T>(cells.values, cells.nulls, T{}, 1); !pushed) {
                                     return std::unexpected(pushed.error());
                                   }
                                   return PushOutcome::stored;
                                 }
                                 const auto element = encode_fixed<T>(column_kind, value);
                                 // Nothing has been appended yet, so a rejected value leaves the
                                 // row count as it was.
                                 if (!element) return PushOutcome::rejected;
                                 if (auto pushed = push_with_null<T>(cells.values, cells.nulls, *element, 0); !pushed) {
                                   return std::unexpected(pushed.error());
                                 }
                                 return PushOutcome::stored;
                               },
                               [&](StringCells& cells) { return push_string(cells, value); },
                               [&](MixedCells& cells) -> PushResult {
                                 // A mixed column takes a value of any kind, null included, so
                                 // this branch never rejects.
                                 cells.values.push_back(value);
                                 return PushOutcome::stored;
                               }},
                    cells());
}

void TypedColumn::push_null() {
  // No kind rejects a null, so getting past the return means that an array failed to grow. The
  // failed push left the old rows as they were, so they are copied into a mixed column, the kind
  // changes, and the null is added there.
  const auto pushed = push(Value::null());
  if (pushed && *pushed == PushOutcome::stored) return;
  *this = to_mixed();
  std::get<MixedCells>(cells()).values.emplace_back();
}

TypedColumn TypedColumn::to_mixed() const {
  MixedCells mixed;
  const std::uint64_t rows = row_count();
  mixed.values.reserve(rows);
  // Each row yields exactly one entry, so row numbers carry over. A date or timestamp that does
  // not decode becomes Null, just like a null cell.
  for (std::uint64_t row = 0; row < rows; ++row) mixed.values.push_back(get(row).value_or(Value::null()));
  return TypedColumn(ColumnCells(std::in_place_index<7>, std::move(mixed)));
}

std::optional<TypedColumn> TypedColumn::uniqueid_to_int64(ValueKind incoming) const {
  // Both tests work without the cells, so a column that does not qualify is turned away before any
  // decode.
  if (kind() != ColumnKind::uniqueid || incoming != ValueKind::Int64) return std::nullopt;
  const auto& ids = std::get<2>(cells());
  mapped::FilledArray<std::int64_t> values;
  values.reserve(ids.values.len());
  // Widening from unsigned 32 bits keeps every id: 4294967295 stays 4294967295 and does not turn
  // negative.
  for (const std::uint32_t id : ids.values.as_span()) values.push_back(id);
  const auto flags = ids.nulls.as_span();
  FixedCells<std::int64_t> widened{
      mapped::MmapOrVec<std::int64_t>::from_heap(std::move(values)),
      mapped::MmapOrVec<std::uint8_t>::from_heap(mapped::FilledArray<std::uint8_t>(flags.begin(), flags.end()))};
  // Index 0 makes the result an int64 column; the same cells at index 5 would be read as
  // timestamps.
  return TypedColumn(ColumnCells(std::in_place_index<0>, std::move(widened)));
}

TypedColumn TypedColumn::push_promoting(const Value& value) const {
  // The source column is left untouched, and the caller gets a new one. A uniqueid column {7,
  // null} meeting the Int64 9 becomes int64 {7, null, 9}, while a String gives a mixed column.
  if (auto widened = uniqueid_to_int64(value.kind())) {
    const auto pushed = widened->push(value);
    if (pushed && *pushed == PushOutcome::stored) return std::move(*widened);
  }
  // Built from the original cells rather than from the widened copy, so the ids keep their own
  // kind in the mixed column.
  TypedColumn mixed = to_mixed();
  (void)mixed.push(value);
  return mixed;
}

std::optional<std::uint32_t> TypedColumn::u32_value_at(std::uint64_t row) const {
  if (kind() == ColumnKind::uniqueid) {
    const auto& cells = std::get<2>(this->cells());
    if (fixed_has_value(cells, row) && row < cells.values.len()) return cells.values.get(row);
  } else if (kind() == ColumnKind::date) {
    const auto& cells = std::get<4>(this->cells());
    // The signed day count keeps its bit pattern: day -1 comes out as 4294967295, and a caller
    // must cast it back to a signed type.
    if (fixed_has_value(cells, row) && row < cells.values.len()) return static_cast<std::uint32_t>(cells.values.get(row));
  }
  return std::nullopt;
}

std::optional<std::uint64_t> TypedColumn::u64_value_at(std::uint64_t row) const {
  return std::visit(Overloaded{[&]<class T>(const FixedCells<T>& cells) -> std::optional<std::uint64_t> {
                                 // Decided at compile time, because the bit_cast below does not
                                 // compile for an element that is not 8 bytes wide.
                                 if constexpr (sizeof(T) != 8) {
                                   return std::nullopt;
                                 } else {
                                   if (!fixed_has_value(cells, row) || row >= cells.values.len()) return std::nullopt;
                                   // Bits are carried over, not converted: the double 1.0 comes
                                   // out as 0x3FF0000000000000, not as 1.
                                   return std::bit_cast<std::uint64_t>(cells.values.get(row));
                                 }
                               },
                               [](const auto&) -> std::optional<std::uint64_t> { return std::nullopt; }},
                    cells());
}

}  // namespace tessel::graph::storage::column_store
