#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"

namespace tessel::datatypes {

// Column kinds of a batch table; the codes are part of the interface.
enum class FrameColumnKind : std::uint8_t {
  UniqueId = 0,
  Int64 = 1,
  Float64 = 2,
  String = 3,
  Boolean = 4,
  DateTime = 5,
  Timestamp = 6,
  List = 7,
  Map = 8,
  Duration = 9,
  LocalTime = 10,
  Time = 11,
  ZonedDateTime = 12,
};

// The cells of one column, one alternative per kind in code order; an absent cell is null.
using FrameCells = std::variant<std::vector<std::optional<std::uint32_t>>, std::vector<std::optional<std::int64_t>>,
                                std::vector<std::optional<double>>, std::vector<std::optional<std::string>>,
                                std::vector<std::optional<bool>>, std::vector<std::optional<Date>>,
                                std::vector<std::optional<LocalDateTime>>, std::vector<std::optional<Value::List>>,
                                std::vector<std::optional<PropMap>>, std::vector<std::optional<Duration>>,
                                std::vector<std::optional<std::uint64_t>>, std::vector<std::optional<TimeWithOffset>>,
                                std::vector<std::optional<ZonedDateTime>>>;

// Empty cells of a kind.
FrameCells empty_cells(FrameColumnKind kind);
std::size_t cell_count(const FrameCells& cells);

struct DataFrameColumn {
  std::string name;
  FrameColumnKind kind = FrameColumnKind::Int64;
  FrameCells cells;
};

// Rewrites the node references inside a list or map value; none when nothing changes.
using NodeRefResolver = std::function<std::optional<Value>(const Value&)>;

// The batch input table of node and connection loads: named, typed columns of equal length. Two columns may
// share a name; lookups by name find the later one.
class DataFrame {
 public:
  DataFrame() = default;

  static DataFrame with_columns(const std::vector<std::pair<std::string, FrameColumnKind>>& columns);
  // Builds from rows, inferring each column's kind from the values it holds.
  static std::expected<DataFrame, std::string> from_rows(std::vector<std::string> names,
                                                         std::vector<std::vector<Value>> rows);

  std::expected<void, std::string> add_column(std::string name, FrameColumnKind kind, FrameCells cells);
  // Replaces kind and cells of the named column as given (nothing happens when it is absent).
  void set_column(std::string_view name, FrameColumnKind kind, FrameCells cells);

  // The position of the named column in columns(); the later one where two share the name.
  std::optional<std::size_t> column_position(std::string_view name) const;
  std::optional<FrameColumnKind> column_kind(std::string_view name) const;
  std::vector<std::string> column_names() const;
  bool column_has_values(std::string_view name) const;
  std::optional<Value> get(std::size_t row, std::string_view name) const;
  // The cell at a column position; none for an empty cell, a row past the end or a column past the last.
  std::optional<Value> cell_at(std::size_t column, std::size_t row) const;
  std::size_t row_count() const;
  const std::vector<DataFrameColumn>& columns() const { return columns_; }

  // Resolves node references inside the list and map cells of the named columns. The caller holds whatever
  // registration its storage needs for the pass; `resolve` carries one resolution state for all cells.
  void map_column_cells(const NodeRefResolver& resolve, const std::vector<std::string>& names);

 private:
  const DataFrameColumn* find(std::string_view name) const;

  std::vector<DataFrameColumn> columns_;
  hashing::FlatHashMap<std::string, std::size_t> positions_;
};

// What a batch load reports for a column it names that the frame lacks:
// "Column '{}' not found in DataFrame. Available columns: [{}]".
std::string missing_column_message(const DataFrame& frame, std::string_view name);

}  // namespace tessel::datatypes
