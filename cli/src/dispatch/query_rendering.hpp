#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "error/engine_error.hpp"

namespace vantrel::cli {

using QueryRow = std::vector<tessel::datatypes::Value>;

// {"columns":[...],"rows":[[...],...]} on one line and a line feed; cells in their JSON form.
std::string render_query_json(std::span<const std::string> columns, std::span<const QueryRow> rows);

// A header line of column names, then one line per row, cells joined by tabs. A column name and a string
// cell are their text with backslash, tab, line feed and carriage return written as \\, \t, \n and \r, so
// that every line is one row and every tab a cell boundary, and a written \t is never a tab; any other cell
// is its compact JSON form.
std::string render_query_human(std::span<const std::string> columns, std::span<const QueryRow> rows);

}  // namespace vantrel::cli
