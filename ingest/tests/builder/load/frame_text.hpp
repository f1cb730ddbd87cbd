#pragma once

// Tables as text for the loader tests: one line per row, "column=value" cells joined with "|" in column order,
// texts quoted and absent cells written as null.

#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"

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

}  // namespace vantrel::ingest::load::testing
