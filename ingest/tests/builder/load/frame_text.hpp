#pragma once

// Tables (DataFrames and node tables) as text for the loader tests: one line per row, "column=value" cells joined with "|" in column order,
// texts quoted and absent cells written as null.

#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/mutation/fresh_node_batch.hpp"

namespace vantrel::ingest::load::testing {

inline std::vector<std::string> frame_rows(const tessel::datatypes::DataFrame& frame) {
  std::vector<std::string> rows;
  const auto names = frame.column_names();
  for (std::size_t row = 0; row < frame.row_count(); ++row) {
    std::string line;
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (c != 0) line += '|';
      const auto cell = frame.cell_at(c, row);
      line += names[c] + "=" + (cell ? tessel::datatypes::value_display(*cell) : std::string("null"));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

inline std::vector<std::string> column_names(const tessel::graph::mutation::FreshNodeTable& table) {
  std::vector<std::string> names;
  for (const auto& column : table.columns) names.push_back(column.name);
  return names;
}

// The cell of a node table's column; none for a null cell, a row beyond the table or a missing column.
inline std::optional<tessel::datatypes::Value> table_cell(const tessel::graph::mutation::FreshNodeTable& table,
                                                          std::size_t row, std::string_view name) {
  for (const auto& column : table.columns) {
    if (column.name == name) return column.cells.get(row);
  }
  return std::nullopt;
}

inline std::vector<std::string> frame_rows(const tessel::graph::mutation::FreshNodeTable& table) {
  std::vector<std::string> rows;
  const std::size_t count = table.columns.empty() ? 0 : table.columns.front().cells.row_count();
  for (std::size_t row = 0; row < count; ++row) {
    std::string line;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (c != 0) line += '|';
      const auto cell = table.columns[c].cells.get(row);
      line += table.columns[c].name + "=" + (cell ? tessel::datatypes::value_display(*cell) : std::string("null"));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

}  // namespace vantrel::ingest::load::testing
