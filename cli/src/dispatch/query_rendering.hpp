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

// What `vantrel query` tells its user when the statement asks for something the command does not do.
inline constexpr std::string_view kQueryReadOnlyText =
    "vantrel query runs read-only Cypher against a saved graph; write clauses (CREATE, MERGE, SET, DELETE, "
    "REMOVE, FOREACH), index and constraint changes, procedures that change the graph, and LOAD CSV are not "
    "supported by this command";

// The text of a failed statement as the command shows it: the engine's refusals of writes and of LOAD CSV
// speak of the engine's own entry points, so they become the command's read-only text; every other failure
// keeps the engine's message.
std::string query_failure_text(const tessel::error::EngineError& error);

}  // namespace vantrel::cli
