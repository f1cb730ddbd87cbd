/*
 * Holds a table by columns, each with a name, a kind and a variant of vectors of optional cells in
 * which the kind's number is the index of the alternative. from_rows builds a frame in two passes:
 * it gathers evidence on the kinds met in each column, then settles one kind per column and moves
 * the values in through push_cell. Reads go the other way through cell_of, which wraps a stored
 * cell in a Value again. columns_ holds the data and positions_ maps names to indexes in it, so
 * code that adds a column must update both.
 */
#include "datatypes/data_frame.hpp"

#include <cmath>

#include "datatypes/datetime_pattern.hpp"
#include "datatypes/value_csv.hpp"
#include "datatypes/value_text.hpp"
#include "error/internal_fault.hpp"

namespace tessel::datatypes {
namespace {

template <std::size_t I>
FrameCells cells_of_index() {
  return FrameCells(std::in_place_index<I>);
}

// A variant index must be a compile-time constant, but the kind is known only at run time. The
// fold therefore tests every index, and only the matching one assigns. The trailing 0 gives both
// arms of the conditional the type int.
template <std::size_t... I>
FrameCells empty_cells_impl(std::size_t kind, std::index_sequence<I...>) {
  FrameCells out;
  ((kind == I ? (out = cells_of_index<I>(), 0) : 0), ...);
  return out;
}

// Kind bits of the inference pass, one per value kind (Point and the graph elements share one).
constexpr std::uint32_t kBitUniqueId = 1, kBitInt64 = 2, kBitFloat64 = 4, kBitString = 8, kBitBoolean = 16,
                        kBitDate = 32, kBitTimestamp = 64, kBitList = 128, kBitMap = 256, kBitOther = 512,
                        kBitDuration = 1024, kBitLocalTime = 2048, kBitTime = 4096, kBitZoned = 8192;

std::uint32_t kind_bit(const Value& v) {
  switch (v.kind()) {
    case ValueKind::UniqueId: return kBitUniqueId;
    case ValueKind::Int64: return kBitInt64;
    case ValueKind::Float64: return kBitFloat64;
    case ValueKind::String: return kBitString;
    case ValueKind::Boolean: return kBitBoolean;
    case ValueKind::DateTime: return kBitDate;
    case ValueKind::Timestamp: return kBitTimestamp;
    case ValueKind::List: return kBitList;
    case ValueKind::Map: return kBitMap;
    // These can only be stored as text or inside a list, so infer_kind has no need to tell them
    // apart.
    case ValueKind::Point:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path: return kBitOther;
    case ValueKind::Duration: return kBitDuration;
    case ValueKind::LocalTime: return kBitLocalTime;
    case ValueKind::Time: return kBitTime;
    case ValueKind::ZonedDateTime: return kBitZoned;
    // No bit means no influence on the column kind: Null next to a String still gives a String
    // column, with a null cell.
    case ValueKind::Null:
    case ValueKind::NodeRef: return 0;
  }
  return 0;
}

// What from_rows learns about one column and infer_kind decides on. The flags start true and are
// only ever cleared, so a column without Int64 values keeps both.
struct ColumnEvidence {
  std::uint32_t mask = 0;
  bool fits_u32 = true;    // every Int64 lies in 0 .. 2^32 - 1
  bool fits_float = true;  // every Int64 survives a round trip through a double
};

FrameColumnKind infer_kind(const ColumnEvidence& e) {
  const std::uint32_t m = e.mask;
  const std::uint32_t ints = kBitUniqueId | kBitInt64;
  // An empty mask means no rows, or nothing but Null and node references; such a column becomes
  // Int64 with null cells only.
  if (m == 0 || m == kBitInt64) return FrameColumnKind::Int64;
  if (m == kBitUniqueId) return FrameColumnKind::UniqueId;
  // The narrow kind is kept only if every Int64 fits it. UniqueId 7 with Int64 -1 clears fits_u32
  // and gives Int64, which can hold both.
  if (m == ints) return e.fits_u32 ? FrameColumnKind::UniqueId : FrameColumnKind::Int64;
  // Needs at least one float and nothing besides numbers. Int64 2 with 0.5 gives mask 6 and a
  // Float64 column; with 9007199254740993 instead of 2, a double would lose the last digit, so the
  // column turns to text.
  if ((m & kBitFloat64) && (m & ~(ints | kBitFloat64)) == 0)
    return e.fits_float ? FrameColumnKind::Float64 : FrameColumnKind::String;
  if (m == kBitString) return FrameColumnKind::String;
  if (m == kBitBoolean) return FrameColumnKind::Boolean;
  if (m == kBitDate) return FrameColumnKind::DateTime;
  // One timestamp is enough to lift the dates of a column to timestamps; dates alone have returned
  // above.
  if ((m & kBitTimestamp) && (m & ~(kBitTimestamp | kBitDate)) == 0) return FrameColumnKind::Timestamp;
  // Tests the bit, not the whole mask: a single list turns a mixed column into a List column, and
  // push_cell wraps the other values. It has to come before the String fallback, which would
  // otherwise take these mixtures.
  if (m & kBitList) return FrameColumnKind::List;
  if (m == kBitMap) return FrameColumnKind::Map;
  if (m == kBitDuration) return FrameColumnKind::Duration;
  if (m == kBitLocalTime) return FrameColumnKind::LocalTime;
  if (m == kBitTime) return FrameColumnKind::Time;
  if (m == kBitZoned) return FrameColumnKind::ZonedDateTime;
  return FrameColumnKind::String;  // the Point/graph-element bit alone, and every mixture
}

// The text of a value in a String column; none for Null and node references.
std::optional<std::string> string_cell(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null:
    case ValueKind::NodeRef: return std::nullopt;
    case ValueKind::Duration:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map: return value_write_repr(v, kFractionPattern);
    default: return value_to_csv_field(v);
  }
}

// Appends one value to cells of the inferred kind, coercing as the inference allows; anything the kind
// cannot hold (Null, node references) becomes a null cell.
void push_cell(FrameCells& cells, Value v) {
  // The active alternative serves as the kind, so the numbers in the std::get calls must follow
  // the order of FrameColumnKind; a wrong one throws. Each call appends exactly one cell, null or
  // not, which keeps the columns equally long.
  switch (static_cast<FrameColumnKind>(cells.index())) {
    case FrameColumnKind::UniqueId: {
      std::optional<std::uint32_t> cell;
      if (v.is(ValueKind::UniqueId)) cell = v.as_unique_id();
      // The range test guards the narrowing cast: 4294967296 would wrap round to 0.
      if (v.is(ValueKind::Int64) && v.as_int64() >= 0 && v.as_int64() < (std::int64_t{1} << 32))
        cell = static_cast<std::uint32_t>(v.as_int64());
      std::get<0>(cells).push_back(cell);
      return;
    }
    case FrameColumnKind::Int64: {
      std::optional<std::int64_t> cell;
      if (v.is(ValueKind::UniqueId)) cell = v.as_unique_id();
      if (v.is(ValueKind::Int64)) cell = v.as_int64();
      std::get<1>(cells).push_back(cell);
      return;
    }
    case FrameColumnKind::Float64: {
      std::optional<double> cell;
      if (v.is(ValueKind::UniqueId)) cell = static_cast<double>(v.as_unique_id());
      // Exact for columns built by from_rows, since infer_kind picks Float64 only while fits_float
      // holds.
      if (v.is(ValueKind::Int64)) cell = static_cast<double>(v.as_int64());
      if (v.is(ValueKind::Float64)) cell = v.as_float64();
      std::get<2>(cells).push_back(cell);
      return;
    }
    case FrameColumnKind::String: std::get<3>(cells).push_back(string_cell(v)); return;
    case FrameColumnKind::Boolean:
      std::get<4>(cells).push_back(v.is(ValueKind::Boolean) ? std::optional(v.as_boolean()) : std::nullopt);
      return;
    case FrameColumnKind::DateTime:
      std::get<5>(cells).push_back(v.is(ValueKind::DateTime) ? std::optional(v.as_date()) : std::nullopt);
      return;
    case FrameColumnKind::Timestamp: {
      std::optional<LocalDateTime> cell;
      // A date in a timestamp column stands for its midnight.
      if (v.is(ValueKind::DateTime)) cell = LocalDateTime{v.as_date(), 0, 0};
      if (v.is(ValueKind::Timestamp)) cell = v.as_timestamp();
      std::get<6>(cells).push_back(cell);
      return;
    }
    case FrameColumnKind::List: {
      std::optional<Value::List> cell;
      if (v.is(ValueKind::List)) {
        // v is this function's own parameter, so its list can be moved out instead of copied.
        cell = std::move(v.as_list());
      } else if (!v.is_null() && !v.is(ValueKind::NodeRef)) {
        // A lone value becomes a list of one, 5 turning into [5], while Null stays a null cell and
        // does not become [null].
        cell = Value::List{std::move(v)};
      }
      std::get<7>(cells).push_back(std::move(cell));
      return;
    }
    case FrameColumnKind::Map:
      std::get<8>(cells).push_back(v.is(ValueKind::Map) ? std::optional(std::move(v.as_map())) : std::nullopt);
      return;
    case FrameColumnKind::Duration:
      std::get<9>(cells).push_back(v.is(ValueKind::Duration) ? std::optional(v.as_duration()) : std::nullopt);
      return;
    case FrameColumnKind::LocalTime:
      std::get<10>(cells).push_back(v.is(ValueKind::LocalTime) ? std::optional(v.as_local_time()) : std::nullopt);
      return;
    case FrameColumnKind::Time:
      std::get<11>(cells).push_back(v.is(ValueKind::Time) ? std::optional(v.as_time()) : std::nullopt);
      return;
    case FrameColumnKind::ZonedDateTime:
      std::get<12>(cells).push_back(v.is(ValueKind::ZonedDateTime) ? std::optional(v.as_zoned()) : std::nullopt);
      return;
  }
}

// The stored C++ type alone picks the Value kind through these overloads: std::uint32_t gives a
// UniqueId, std::uint64_t a LocalTime. Two kinds stored as the same type could not be told apart
// here.
Value cell_value(const std::uint32_t& c) { return Value::unique_id(c); }
Value cell_value(const std::int64_t& c) { return Value::int64(c); }
Value cell_value(const double& c) { return Value::float64(c); }
Value cell_value(const std::string& c) { return Value::string(c); }
Value cell_value(const bool& c) { return Value::boolean(c); }
Value cell_value(const Date& c) { return Value::date(c); }
Value cell_value(const LocalDateTime& c) { return Value::timestamp(c); }
Value cell_value(const Value::List& c) { return Value::list(c); }
Value cell_value(const PropMap& c) { return Value::map(c); }
Value cell_value(const Duration& c) { return Value::duration(c); }
Value cell_value(const std::uint64_t& c) { return Value::local_time(c); }
Value cell_value(const TimeWithOffset& c) { return Value::time(c); }
Value cell_value(const ZonedDateTime& c) { return Value::zoned(c); }

std::optional<Value> cell_of(const DataFrameColumn& column, std::size_t row) {
  return std::visit(
      [row](const auto& cells) -> std::optional<Value> {
        // A row past the end and a null cell give the same empty result, so callers cannot tell
        // them apart.
        if (row >= cells.size() || !cells[row]) return std::nullopt;
        return cell_value(*cells[row]);
      },
      column.cells);
}

}  // namespace

// The enumerator's number is used directly as the variant index, so a new kind needs its cell type
// at the same place in FrameCells.
FrameCells empty_cells(FrameColumnKind kind) {
  return empty_cells_impl(static_cast<std::size_t>(kind), std::make_index_sequence<std::variant_size_v<FrameCells>>{});
}

std::size_t cell_count(const FrameCells& cells) {
  return std::visit([](const auto& v) { return v.size(); }, cells);
}

DataFrame DataFrame::with_columns(const std::vector<std::pair<std::string, FrameColumnKind>>& columns) {
  DataFrame frame;
  for (const auto& [name, kind] : columns) {
    // The size before push_back is the index of the column about to be added. A repeated name
    // keeps both columns, and lookups by name find the later one.
    frame.positions_.insert_or_assign(name, frame.columns_.size());
    frame.columns_.push_back(DataFrameColumn{name, kind, empty_cells(kind)});
  }
  return frame;
}

// All tests run before the first change, so a refused column leaves the frame as it was. The first
// column may have any length and sets the row count that later ones must match.
std::expected<void, std::string> DataFrame::add_column(std::string name, FrameColumnKind kind, FrameCells cells) {
  if (positions_.contains(name)) return std::unexpected("Column " + name + " already exists");
  if (cells.index() != static_cast<std::size_t>(kind)) return std::unexpected("Data type mismatch for column " + name);
  const std::size_t count = cell_count(cells);
  if (!columns_.empty() && count != row_count())
    return std::unexpected("Column " + name + " has " + std::to_string(count) + " rows but the DataFrame has " +
                           std::to_string(row_count()) + " rows");
  // The name is copied into the map before the next line moves it into the column; in the other
  // order the key would be taken from a moved-from string.
  positions_.insert_or_assign(name, columns_.size());
  columns_.push_back(DataFrameColumn{std::move(name), kind, std::move(cells)});
  return {};
}

std::expected<DataFrame, std::string> DataFrame::from_rows(std::vector<std::string> names,
                                                           std::vector<std::vector<Value>> rows) {
  // Every row width is checked up front, because the loops below index row[c] without a bounds
  // test. Row numbers in the message count from 0.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != names.size())
      return std::unexpected("Row " + std::to_string(r) + " has " + std::to_string(rows[r].size()) +
                             " values but expected " + std::to_string(names.size()) + " columns");
  }
  // The evidence must cover all rows before any cell is stored, as a value in the last row can
  // still change the kind of its column.
  std::vector<ColumnEvidence> evidence(names.size());
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < names.size(); ++c) {
      const Value& v = row[c];
      evidence[c].mask |= kind_bit(v);
      // Only Int64 needs these tests: a UniqueId has 32 bits and fits both targets.
      if (v.is(ValueKind::Int64)) {
        const std::int64_t i = v.as_int64();
        if (i < 0 || i >= (std::int64_t{1} << 32)) evidence[c].fits_u32 = false;
        const double d = static_cast<double>(i);
        // The range test comes first because the largest int64 rounds up to 2^63 as a double,
        // which cannot be cast back. Within range, 9007199254740993 comes back as 9007199254740992
        // and clears the flag.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || static_cast<std::int64_t>(d) != i)
          evidence[c].fits_float = false;
      }
    }
  }
  DataFrame frame;
  frame.columns_.reserve(names.size());
  for (std::size_t c = 0; c < names.size(); ++c) {
    const FrameColumnKind kind = infer_kind(evidence[c]);
    FrameCells cells = empty_cells(kind);
    std::visit([&](auto& v) { v.reserve(rows.size()); }, cells);
    // Each value is visited once in this pass, so it can be moved out of its row; the rows are
    // used up afterwards.
    for (auto& row : rows) push_cell(cells, std::move(row[c]));
    frame.columns_.push_back(DataFrameColumn{std::move(names[c]), kind, std::move(cells)});
  }
  // Reads the names from the columns, since the loop above moved them out of names. With a
  // repeated name the last column wins.
  for (std::size_t c = 0; c < frame.columns_.size(); ++c) frame.positions_.insert_or_assign(frame.columns_[c].name, c);
  return frame;
}

// Replaces the kind and cells of an existing column and ignores an unknown name. Both are taken as
// given: the caller must pass cells of the alternative that matches the kind, as many as the other
// columns have.
void DataFrame::set_column(std::string_view name, FrameColumnKind kind, FrameCells cells) {
  const auto it = positions_.find(absl::string_view(name.data(), name.size()));
  if (it == positions_.end()) return;
  columns_[it->second].kind = kind;
  columns_[it->second].cells = std::move(cells);
}

std::optional<std::size_t> DataFrame::column_position(std::string_view name) const {
  const auto it = positions_.find(absl::string_view(name.data(), name.size()));
  return it == positions_.end() ? std::nullopt : std::optional(it->second);
}

// The pointer goes into columns_, so it must not be kept across a call that adds a column, which
// may move the storage.
const DataFrameColumn* DataFrame::find(std::string_view name) const {
  const auto it = positions_.find(absl::string_view(name.data(), name.size()));
  return it == positions_.end() ? nullptr : &columns_[it->second];
}

std::optional<FrameColumnKind> DataFrame::column_kind(std::string_view name) const {
  const DataFrameColumn* column = find(name);
  return column ? std::optional(column->kind) : std::nullopt;
}

std::vector<std::string> DataFrame::column_names() const {
  std::vector<std::string> names;
  names.reserve(columns_.size());
  for (const auto& column : columns_) names.push_back(column.name);
  return names;
}

// Stops at the first filled cell. An unknown name gives false, just like a column of nulls.
bool DataFrame::column_has_values(std::string_view name) const {
  const DataFrameColumn* column = find(name);
  if (!column) return false;
  return std::visit(
      [](const auto& cells) {
        for (const auto& cell : cells)
          if (cell.has_value()) return true;
        return false;
      },
      column->cells);
}

// The result is empty for an unknown column, a row past the end and a null cell alike.
std::optional<Value> DataFrame::get(std::size_t row, std::string_view name) const {
  const DataFrameColumn* column = find(name);
  if (!column) return std::nullopt;
  return cell_of(*column, row);
}

// Takes the column first and the row second, the reverse of get; both are plain integers here, so
// a swap would still compile.
std::optional<Value> DataFrame::cell_at(std::size_t column, std::size_t row) const {
  if (column >= columns_.size()) return std::nullopt;
  return cell_of(columns_[column], row);
}

// The first column speaks for all, which relies on equal column lengths. A frame without columns
// reports 0 rows, even when from_rows was given several empty rows.
std::size_t DataFrame::row_count() const { return columns_.empty() ? 0 : cell_count(columns_.front().cells); }

// Offers each filled cell of the named list and map columns to resolve and stores what comes back;
// an empty answer keeps the cell. Unknown names and columns of other kinds are passed over.
void DataFrame::map_column_cells(const NodeRefResolver& resolve, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const auto it = positions_.find(absl::string_view(name.data(), name.size()));
    if (it == positions_.end()) continue;
    FrameCells& cells = columns_[it->second].cells;
    if (auto* lists = std::get_if<std::vector<std::optional<Value::List>>>(&cells)) {
      for (auto& cell : *lists) {
        if (!cell) continue;
        auto rewritten = resolve(Value::list(*cell));
        if (!rewritten) continue;
        // The column's vector can hold nothing but lists, so a result of another kind has no place
        // to go and is raised as an internal fault.
        if (!rewritten->is(ValueKind::List)) error::raise_internal_fault("list cell mapper changed the outer type");
        cell = std::move(rewritten->as_list());
      }
    } else if (auto* maps = std::get_if<std::vector<std::optional<PropMap>>>(&cells)) {
      for (auto& cell : *maps) {
        if (!cell) continue;
        auto rewritten = resolve(Value::map(*cell));
        if (!rewritten) continue;
        if (!rewritten->is(ValueKind::Map)) error::raise_internal_fault("map cell mapper changed the outer type");
        cell = std::move(rewritten->as_map());
      }
    }
  }
}

// Lists the names in column order: a frame with columns a and b ends in [a, b], one without
// columns in [].
std::string missing_column_message(const DataFrame& frame, std::string_view name) {
  std::string available;
  for (const std::string& column : frame.column_names()) available += (available.empty() ? "" : ", ") + column;
  return "Column '" + std::string(name) + "' not found in DataFrame. Available columns: [" + available + "]";
}

}  // namespace tessel::datatypes
