#pragma once

#include "hashing/flat_hash.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "error/internal_fault.hpp"
#include "graph/storage/column_store/column_kind.hpp"
#include "graph/storage/column_store/deferred_cells.hpp"
#include "graph/storage/mapped/byte_buffer.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"
#include "graph/storage/scan/str_view.hpp"

namespace tessel::graph::storage::column_store {

// Cells of a fixed-width kind: one element and one null byte per row (0: a value, anything else: null;
// writers store 1). A null row holds the element 0.
template <class T>
struct FixedCells {
  mapped::MmapOrVec<T> values;
  mapped::MmapOrVec<std::uint8_t> nulls;
};

// Cells of a string column. Row i occupies data bytes [offsets[i], offsets[i+1]); there is one offset
// more than rows and the offsets never decrease; a null row repeats the previous end offset. A cell
// changed after it was appended is rewritten in place only when its byte length stays the same and the
// data lives on the heap; otherwise its new text goes into `replacements`, which readers consult first,
// so offsets never move and mapped bytes are never written.
struct StringCells {
  mapped::MmapOrVec<std::uint64_t> offsets = mapped::MmapOrVec<std::uint64_t>::from_heap({0});
  mapped::MmapByteBuffer data;
  mapped::MmapOrVec<std::uint8_t> nulls;
  hashing::FlatHashMap<std::uint32_t, std::string> replacements;
};

// One whole value per row; a null cell holds `Null`.
struct MixedCells {
  std::vector<datatypes::Value> values;
};

// The alternatives are indexed by `ColumnKind`: int64, float64, uniqueid, bool, date, timestamp, string,
// mixed. Dates are days since 1970-01-01; timestamps are microseconds since 1970-01-01T00:00:00.
using ColumnCells = std::variant<FixedCells<std::int64_t>, FixedCells<double>, FixedCells<std::uint32_t>,
                                 FixedCells<std::uint8_t>, FixedCells<std::int32_t>, FixedCells<std::int64_t>,
                                 StringCells, MixedCells>;

// The cells of the fixed-width `kind` whose element type is T (int64 and timestamp share one type).
template <std::size_t I = 0, class T>
ColumnCells fixed_cells_of_kind(ColumnKind kind, FixedCells<T> cells) {
  if constexpr (I < 6) {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, ColumnCells>, FixedCells<T>>) {
      if (static_cast<std::size_t>(kind) == I) return ColumnCells(std::in_place_index<I>, std::move(cells));
    }
    return fixed_cells_of_kind<I + 1>(kind, std::move(cells));
  } else {
    error::raise_internal_fault("fixed-width cells built for a kind of another element width");
  }
}

// Outcome of an append: stored, or rejected because the value does not fit (column unchanged). A
// failing file-backed array gives its I/O error instead, also with the column unchanged.
enum class PushOutcome : std::uint8_t { stored, rejected };
using PushResult = std::expected<PushOutcome, mapped::IoError>;

// One property of every row of a column store: one cell per row, all of one kind. Rows are unsigned
// 32-bit. The row count is the length of the null mask (of the value list for "mixed").
//
// A column may come up deferred: its kind and row count known, its cells still in the saved form they were
// opened from. Every reader of the cells goes through `cells()`, which decodes them at the first read from
// whichever thread comes first (the others wait for that one), exactly once; the kind, the row count, the
// size estimates and `check_intact` never decode.
class TypedColumn {
 public:
  explicit TypedColumn(ColumnKind kind = ColumnKind::mixed);
  explicit TypedColumn(ColumnCells cells) : cells_(std::move(cells)) {}
  // A column of `kind` and `rows` rows whose cells `decode` makes, holding `saved_bytes` until then. The
  // cells it makes must be of `kind` and hold `rows` rows; a failed decode leaves a column of null cells
  // whose `check_intact` gives the error.
  static TypedColumn deferred(ColumnKind kind, std::uint64_t rows, std::uint64_t saved_bytes,
                              std::function<std::expected<ColumnCells, mapped::IoError>()> decode);
  // A copy holds the cells decoded; a move takes the deferred state along.
  TypedColumn(const TypedColumn& other) : cells_(other.cells()) {}
  TypedColumn& operator=(const TypedColumn& other);
  TypedColumn(TypedColumn&& other) noexcept;
  TypedColumn& operator=(TypedColumn&& other) noexcept;
  ~TypedColumn() = default;

  // An empty column for a kind name (ASCII case-insensitive; unknown names give "mixed").
  static TypedColumn from_kind_name(std::string_view name) { return TypedColumn(column_kind_for_create(name)); }

  ColumnKind kind() const { return static_cast<ColumnKind>(cells_.index()); }
  std::string_view kind_name() const { return column_kind_name(kind()); }
  std::uint64_t row_count() const;
  // The cells, decoded first when the column is deferred (one acquiring load on the way once decoded).
  const ColumnCells& cells() const {
    if (pending_.load(std::memory_order_acquire)) [[unlikely]] decode_deferred();
    return cells_;
  }
  ColumnCells& cells() {
    if (pending_.load(std::memory_order_acquire)) [[unlikely]] decode_deferred();
    return cells_;
  }
  // Whether the cells are still in their saved form.
  bool is_deferred() const { return pending_.load(std::memory_order_acquire); }

  // The cell's value; none for a null cell or a row beyond the column. Fixed-width reads allocate nothing.
  std::optional<datatypes::Value> get(std::uint64_t row) const;
  // A non-null cell of a "mixed" column, by reference; null otherwise. Inline: every cell read of a scan asks it
  // first, and on a column of another kind it is the deferred-decode guard and a kind test.
  const datatypes::Value* mixed_cell(std::uint64_t row) const {
    const auto* cells = std::get_if<MixedCells>(&this->cells());
    if (cells == nullptr || row >= cells->values.size() || cells->values[row].is_null()) return nullptr;
    return &cells->values[row];
  }
  // The cell as text: borrowed from a string column or a mixed `String`; not-string for another value.
  StrView get_str(std::uint64_t row) const;
  // Whether the row holds a value ("mixed": a value other than `Null`).
  bool has_value(std::uint64_t row) const;
  // Whether any row holds a value.
  bool has_any_value() const;

  // Stores the value; false (a rejection, column unchanged) when it does not fit or the row is beyond
  // the column.
  bool set(std::uint64_t row, const datatypes::Value& value);
  PushResult push(const datatypes::Value& value);
  // Appends a null row; never fails: a failing file-backed array turns the column into its mixed copy.
  void push_null();
  // Room for `rows` cells in all, and in a string column for `text_bytes` of text, so that pushes up to them
  // do not grow the arrays; the cells are unchanged. File-backed arrays and deferred columns are left as
  // they are, and room the heap refuses is not made.
  void reserve(std::uint64_t rows, std::uint64_t text_bytes);

  // A new "mixed" column holding the same cells (`Null` for null rows).
  TypedColumn to_mixed() const;
  // For a "uniqueid" column meeting an `Int64`: a heap "int64" column of the same cells; none otherwise.
  std::optional<TypedColumn> uniqueid_to_int64(datatypes::ValueKind incoming) const;
  // A column holding the old cells and `value` appended: the "int64" widening of a "uniqueid" column
  // meeting an `Int64` when the value then fits, else the mixed copy (a failing last append is dropped).
  TypedColumn push_promoting(const datatypes::Value& value) const;

  // Every part copied into heap memory, mapped parts included.
  TypedColumn clone_to_heap() const;
  // A heap copy whose arrays have room to grow (twice the element count, at least 4 elements or 8
  // bytes), made before the first write into a column that others share.
  TypedColumn clone_growable() const;
  // Cuts the column to `n` rows; nothing happens when it has at most `n`.
  void truncate(std::uint64_t n);
  // Moves every heap array into files "<prefix>.<suffix>" in `dir` ("mixed" stays in memory). The first
  // failure is returned; arrays spilled before it stay file-backed.
  std::expected<void, mapped::IoError> spill(const std::filesystem::path& dir, std::string_view prefix);
  // A new heap column of the same kind with one cell per listed row (rows outside the column are null).
  TypedColumn gather_rows(std::span<const std::uint32_t> rows) const;

  // Estimated heap bytes (arrays living in a mapping count 0).
  std::uint64_t byte_size() const;
  // What a spill can move out of the heap (values, offsets, text and string null flags on the heap).
  std::uint64_t heap_bytes() const;
  // An error naming the first of the column's files another process truncated under its mapping.
  std::expected<void, mapped::IoError> check_intact() const;

  // The raw 4-byte ("uniqueid", "date") or 8-byte ("int64", "float64", "timestamp") cell of a non-null
  // row; none for other kinds, null cells and rows beyond the column.
  std::optional<std::uint32_t> u32_value_at(std::uint64_t row) const;
  std::optional<std::uint64_t> u64_value_at(std::uint64_t row) const;

 private:
  void decode_deferred() const;

  // Written once more by the deferred decode (in place, the alternative kept), before `pending_` clears.
  mutable ColumnCells cells_;
  std::unique_ptr<DeferredCells<ColumnCells>> deferred_;
  // Set while `deferred_` holds cells not yet decoded; cleared with release order after they are.
  mutable std::atomic<bool> pending_{false};
};

// Decodes the deferred columns among `columns` side by side, in waves bounded by their saved bytes, on up to one
// thread each (the caller's among them), and returns once all are decoded: what their first reads would do one
// after another. Columns already decoded are passed over; a column's fault stays with it, exactly as when a
// reader decodes it.
void decode_deferred_side_by_side(std::span<const TypedColumn* const> columns);

// Appends an element and its null byte as a pair; when the null byte cannot be appended the element
// append is undone, so the two arrays never differ in length.
template <class T>
std::expected<void, mapped::IoError> push_with_null(mapped::MmapOrVec<T>& values, mapped::MmapOrVec<std::uint8_t>& nulls,
                                                    T value, std::uint8_t flag) {
  const std::uint64_t before = values.len();
  if (auto pushed = values.push(value); !pushed) return pushed;
  if (auto pushed = nulls.push(flag); !pushed) {
    values.truncate(before);
    return pushed;
  }
  return {};
}

// For 8-byte kinds: new heap arrays with one entry per listed row: the row's value and flag 0 when the
// row lies inside both arrays and is not null; value 0 and flag 1 otherwise.
template <class T>
FixedCells<T> gather_fixed_rows(const FixedCells<T>& source, std::span<const std::uint32_t> rows) {
  mapped::FilledArray<T> values;
  mapped::FilledArray<std::uint8_t> nulls;
  values.reserve(rows.size());
  nulls.reserve(rows.size());
  for (const std::uint32_t row : rows) {
    const bool present = row < source.values.len() && row < source.nulls.len() && source.nulls.get(row) == 0;
    values.push_back(present ? source.values.get(row) : T{});
    nulls.push_back(present ? 0 : 1);
  }
  return {mapped::MmapOrVec<T>::from_heap(std::move(values)), mapped::MmapOrVec<std::uint8_t>::from_heap(std::move(nulls))};
}

}  // namespace tessel::graph::storage::column_store
