#pragma once

// The intermediate form of the loader's batch-road tables (relationships, and nodes that join a label already
// holding nodes) and the cell rules all loader tables share. A table is built column by column straight from a
// record list (one pass per column, one cell per record), then handed to the engine as a DataFrame by
// build_frame. The first nodes of a label take the whole-column road instead (node_table.hpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::load {

using tessel::datatypes::DataFrame;
using tessel::datatypes::FrameColumnKind;

using IntCells = std::vector<std::optional<std::int64_t>>;
using TextCells = std::vector<std::optional<std::string>>;
using BoolCells = std::vector<std::optional<bool>>;

// One named, typed column of a table under construction; the name is a fixed text of the program.
struct FrameColumn {
  std::string_view name;
  FrameColumnKind kind = FrameColumnKind::String;
  tessel::datatypes::FrameCells cells;
};

// The columns of one node label or edge type, in the column order of the resulting DataFrame; all columns
// have one cell per input record.
struct EntityFrame {
  std::vector<FrameColumn> columns;

  void add_text(std::string_view name, TextCells cells);
  void add_int(std::string_view name, IntCells cells);
  void add_bool(std::string_view name, BoolCells cells);

  // Columns filled by one pass over `records`; `cell` returns what the column's cell type accepts.
  template <class Record, class Cell>
  void text(std::string_view name, std::span<const Record> records, Cell cell) {
    add_text(name, collect<TextCells>(records, cell));
  }
  template <class Record, class Cell>
  void integer(std::string_view name, std::span<const Record> records, Cell cell) {
    add_int(name, collect<IntCells>(records, cell));
  }
  template <class Record, class Cell>
  void boolean(std::string_view name, std::span<const Record> records, Cell cell) {
    add_bool(name, collect<BoolCells>(records, cell));
  }

  // Columns that only some records can fill: added only when at least one cell holds a value.
  template <class Record, class Cell>
  void text_if_any(std::string_view name, std::span<const Record> records, Cell cell) {
    if (TextCells cells = collect<TextCells>(records, cell); any_value(cells)) add_text(name, std::move(cells));
  }
  template <class Record, class Cell>
  void integer_if_any(std::string_view name, std::span<const Record> records, Cell cell) {
    if (IntCells cells = collect<IntCells>(records, cell); any_value(cells)) add_int(name, std::move(cells));
  }
  template <class Record, class Cell>
  void boolean_if_any(std::string_view name, std::span<const Record> records, Cell cell) {
    if (BoolCells cells = collect<BoolCells>(records, cell); any_value(cells)) add_bool(name, std::move(cells));
  }

 private:
  template <class Cells>
  static bool any_value(const Cells& cells) {
    for (const auto& cell : cells) {
      if (cell.has_value()) return true;
    }
    return false;
  }

  template <class Cells, class Record, class Cell>
  static Cells collect(std::span<const Record> records, Cell cell) {
    Cells cells;
    cells.reserve(records.size());
    for (const Record& record : records) cells.emplace_back(cell(record));
    return cells;
  }
};

// The engine table of a frame, columns in frame order. A column the DataFrame refuses is a defect of a table
// builder (every builder makes its columns from one record list under distinct fixed names), raised as the
// internal fault "add_column(<name>) failed: <reason>".
DataFrame build_frame(EntityFrame frame);

// An unsigned record field widened to a cell; absent stays absent.
template <class Unsigned>
std::optional<std::int64_t> widen(std::optional<Unsigned> value) {
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// `items` joined with `separator`, unescaped; an empty list gives no cell (never an empty text).
std::optional<std::string> joined(std::span<const std::string> items, std::string_view separator);

// Compact JSON texts of the list-valued properties (no whitespace, members in fixed order). An empty list
// gives no cell.
std::optional<std::string> parameters_json(std::span<const ParsedParameter> parameters);
std::optional<std::string> fields_json(std::span<const ParsedField* const> fields);
// A file's annotation list: no cell when the list is absent, "[]" when it is present and empty.
std::optional<std::string> annotations_json(const std::optional<std::vector<Annotation>>& annotations);

// Line runs as text, "first-last" each ("first" alone for one line), joined by ", "; an empty list gives no
// cell.
std::optional<std::string> line_spans_text(std::span<const LineSpan> spans);

// The name of a parameter kind as the graph stores it.
std::string_view parameter_kind_name(ParameterKind kind);

// (procedure name, qualified name of the declaring function) for every procedure every function declares,
// functions in input order and names in declaration order.
std::vector<std::pair<std::string, std::string>> procedure_pairs(std::span<const ParsedFunction> functions);

}  // namespace vantrel::ingest::load
