/*
 * Works on the cell variant of a column by visiting it, with one branch for mixed cells, one for
 * strings and a generic one for the fixed-width kinds. Operations that need the contents go
 * through `cells()`, which decodes a deferred column on first use. The size estimates and the
 * integrity check ask `is_deferred()` first, so they never set off a decode. Spilling and
 * truncation act on the column itself, while clones and gathered rows are new columns that leave
 * their source's values as they were.
 */
#include <algorithm>

#include "graph/storage/column_store/overloaded.hpp"
#include "graph/storage/column_store/typed_column.hpp"

// Storage-side operations of a typed column: copies, truncation, spilling, gathering and size estimates.
namespace tessel::graph::storage::column_store {

using datatypes::Value;

namespace {

// File suffixes of the values of each fixed-width kind, indexed by `ColumnKind`.
constexpr std::string_view kValueSuffixes[] = {".i64", ".f64", ".u32", ".bool", ".i32", ".ts"};

template <class T>
std::uint64_t heap_array_bytes(const mapped::MmapOrVec<T>& array) {
  // A file-backed array counts zero whatever its length. Otherwise the length counts, not the
  // spare room: 1000 `uint32_t` elements give 4000.
  return array.is_file_backed() ? 0 : array.len() * sizeof(T);
}

std::uint64_t heap_buffer_bytes(const mapped::MmapByteBuffer& buffer) {
  return buffer.is_file_backed() ? 0 : buffer.len();
}

// Twice the element count, at least `floor` elements.
std::size_t growable(std::uint64_t count, std::size_t floor) {
  // With a floor of 4, a count of 1 gives 4 and a count of 10 gives 20; an empty array still gets
  // the floor.
  return std::max<std::size_t>(static_cast<std::size_t>(count) * 2, floor);
}

}  // namespace

// Going through `cells()` means that cloning a deferred column decodes it first.
TypedColumn TypedColumn::clone_to_heap() const {
  // Copies of mapped arrays and buffers are heap copies, so a plain copy is already heap-resident.
  return TypedColumn(cells());
}

TypedColumn TypedColumn::clone_growable() const {
  TypedColumn copy = clone_to_heap();
  // Only room is added: the lengths, and so the rows, stay those of the plain copy.
  std::visit(Overloaded{[](MixedCells& cells) { cells.values.reserve(growable(cells.values.size(), 4)); },
                        [](StringCells& cells) {
                          cells.offsets.reserve(growable(cells.offsets.len(), 4));
                          cells.data.reserve(growable(cells.data.len(), 8));
                          cells.nulls.reserve(growable(cells.nulls.len(), 8));
                        },
                        [](auto& cells) {
                          using Element = typename std::decay_t<decltype(cells.values)>::value_type;
                          // One-byte elements start from a floor of eight, as the null flags do,
                          // and wider ones from four.
                          cells.values.reserve(growable(cells.values.len(), sizeof(Element) == 1 ? 8 : 4));
                          cells.nulls.reserve(growable(cells.nulls.len(), 8));
                        }},
             copy.cells());
  return copy;
}

void TypedColumn::truncate(std::uint64_t n) {
  if (n >= row_count()) return;
  std::visit(Overloaded{[&](MixedCells& cells) { cells.values.resize(n); },
                        [&](StringCells& cells) {
                          // Offsets hold one entry more than there are rows, so entry `n` is where
                          // the kept text ends. Offsets 0, 3, 5, 9 cut to two rows give an end of
                          // 5, leaving offsets 0, 3, 5 and five bytes of text.
                          const std::uint64_t end = n < cells.offsets.len() ? cells.offsets.get(n) : cells.data.len();
                          cells.offsets.truncate(n + 1);
                          cells.data.truncate(std::min(cells.data.len(), end));
                          cells.nulls.truncate(n);
                          // Replacements are keyed by row. One left behind would attach itself to
                          // whatever row is pushed under that number later.
                          hashing::erase_if(cells.replacements, [&](const auto& entry) { return entry.first >= n; });
                        },
                        [&](auto& cells) {
                          cells.values.truncate(n);
                          cells.nulls.truncate(n);
                        }},
             cells());
}

// The first failure is returned at once and nothing is rolled back, so arrays spilled before it
// stay spilled. A mixed column writes no file and reports success.
std::expected<void, mapped::IoError> TypedColumn::spill(const std::filesystem::path& dir, std::string_view prefix) {
  const std::string base(prefix);
  const ColumnKind column_kind = kind();
  return std::visit(
      Overloaded{[](MixedCells&) -> std::expected<void, mapped::IoError> { return {}; },
                 [&](StringCells& cells) -> std::expected<void, mapped::IoError> {
                   // The three arrays go to files of their own; the replacements are written to
                   // none of them.
                   if (auto spilled = cells.offsets.spill_to_file(dir / (base + ".off")); !spilled) return spilled;
                   if (auto spilled = cells.data.spill_to_file(dir / (base + ".str")); !spilled) return spilled;
                   return cells.nulls.spill_to_file(dir / (base + ".null"));
                 },
                 [&](auto& cells) -> std::expected<void, mapped::IoError> {
                   // String and mixed cells have branches of their own, so only fixed-width kinds
                   // index the suffix table. A prefix of "p" on an i64 column gives "p.i64" and
                   // "p.null".
                   const auto suffix = kValueSuffixes[static_cast<std::size_t>(column_kind)];
                   if (auto spilled = cells.values.spill_to_file(dir / (base + std::string(suffix))); !spilled) {
                     return spilled;
                   }
                   return cells.nulls.spill_to_file(dir / (base + ".null"));
                 }},
      cells());
}

// Result row `i` is source row `rows[i]`, so rows may repeat and come in any order.
TypedColumn TypedColumn::gather_rows(std::span<const std::uint32_t> rows) const {
  return std::visit(
      Overloaded{[&](const MixedCells& cells) {
                   MixedCells gathered;
                   gathered.values.reserve(rows.size());
                   for (const std::uint32_t row : rows) {
                     // A row past the end becomes null: rows 2, 2, 7 of a three-row mixed column
                     // give cell 2 twice and then a null.
                     gathered.values.push_back(row < cells.values.size() ? cells.values[row] : Value::null());
                   }
                   return TypedColumn(ColumnCells(std::in_place_index<7>, std::move(gathered)));
                 },
                 [&](const StringCells&) {
                   // Strings are pushed one by one so that the result builds its own offsets and
                   // text; a row that reads as no text becomes null.
                   TypedColumn gathered(ColumnKind::string);
                   for (const std::uint32_t row : rows) {
                     const StrView text = get_str(row);
                     (void)gathered.push(text.is_text() ? Value::string(std::string(text.text())) : Value::null());
                   }
                   return gathered;
                 },
                 [&](const auto& cells) { return TypedColumn(fixed_cells_of_kind(kind(), gather_fixed_rows(cells, rows))); }},
      cells());
}

std::uint64_t TypedColumn::byte_size() const {
  if (is_deferred()) return deferred_->saved_bytes;
  // Mixed cells are estimated at a flat 32 bytes each, whatever they hold: 100 values give 3200.
  return std::visit(Overloaded{[](const MixedCells& cells) -> std::uint64_t { return 32 * cells.values.size(); },
                               [](const StringCells& cells) -> std::uint64_t {
                                 std::uint64_t bytes = 0;
                                 // Replacement strings count by capacity and even when the arrays
                                 // are file-backed, so a fully mapped string column can still
                                 // answer more than zero.
                                 for (const auto& entry : cells.replacements) bytes += entry.second.capacity();
                                 return bytes + heap_array_bytes(cells.offsets) + heap_buffer_bytes(cells.data) +
                                        heap_array_bytes(cells.nulls);
                               },
                               [](const auto& cells) -> std::uint64_t {
                                 return heap_array_bytes(cells.values) + heap_array_bytes(cells.nulls);
                               }},
                    cells());
}

// Not interchangeable with `byte_size()`: mixed cells, string replacements and the null flags of
// fixed-width columns are left out here.
std::uint64_t TypedColumn::heap_bytes() const {
  if (is_deferred()) return deferred_->saved_bytes;
  return std::visit(Overloaded{[](const MixedCells&) -> std::uint64_t { return 0; },
                               [](const StringCells& cells) -> std::uint64_t {
                                 return heap_array_bytes(cells.offsets) + heap_buffer_bytes(cells.data) +
                                        heap_array_bytes(cells.nulls);
                               },
                               [](const auto& cells) -> std::uint64_t { return heap_array_bytes(cells.values); }},
                    cells());
}

std::expected<void, mapped::IoError> TypedColumn::check_intact() const {
  // Cells not decoded yet were read from no file of their own; cells whose decode failed are not the graph.
  if (is_deferred()) return {};
  // A failed decode leaves null cells in place, which the array checks below could not tell from
  // real ones, so its fault is reported first. The decode stores the fault before it clears the
  // pending flag, hence the order after `is_deferred()`.
  if (deferred_ != nullptr && deferred_->fault) return std::unexpected(*deferred_->fault);
  return std::visit(Overloaded{[](const MixedCells&) -> std::expected<void, mapped::IoError> { return {}; },
                               [](const StringCells& cells) -> std::expected<void, mapped::IoError> {
                                 // All three checks run before the loop looks at the first; the
                                 // error returned is the earliest in the order offsets, text,
                                 // nulls.
                                 for (auto check : {cells.offsets.check_intact(), cells.data.check_intact(),
                                                    cells.nulls.check_intact()}) {
                                   if (!check) return check;
                                 }
                                 return {};
                               },
                               [](const auto& cells) -> std::expected<void, mapped::IoError> {
                                 if (auto values = cells.values.check_intact(); !values) return values;
                                 return cells.nulls.check_intact();
                               }},
                    cells());
}

}  // namespace tessel::graph::storage::column_store
