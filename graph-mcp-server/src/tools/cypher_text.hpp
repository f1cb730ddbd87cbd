#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "datatypes/value.hpp"
#include "graph/engine/engine.hpp"
#include "http/csv_http_request.hpp"

// The text presentation of a Cypher result, the part an agent reads first: a row table of at most 15 rows or
// a CSV body of at most 200 data rows; the complete rows travel in the envelope beside it.
namespace tessel::mcp::tools {

inline constexpr std::size_t kTextRowLimit = 15;
inline constexpr std::size_t kInlineCsvRowLimit = 200;

// One table cell: numbers in decimal (floats shortest, without exponent, 3.0 as 3), strings as they are,
// Null as null, node references as node[id], composites as their compact tagged JSON.
void append_cell_text(std::string& out, const datatypes::Value& value);

// "No results.", or "{n} row(s):" / "{n} row(s) (showing first 15):", the tab-joined column names and at most
// 15 tab-joined rows; with FORMAT CSV the inline CSV instead, or with `csv_export` the complete CSV written for
// the export server and the note naming its URL. Then the trailer: the warnings, and how the
// statement's vector scores were served ("retrieval: " and their compact JSON).
std::string render_cypher_text(const graph::engine::QueryResult& result,
                               const http::CsvHttpServerHandle* csv_export = nullptr);

// The same cell from its tagged JSON form, for a cell whose tagged form reads as the table writes it: every
// kind but a node reference (a bare integer there) and a float that is not finite (null there).
void append_json_cell_text(std::string& out, const nlohmann::json& cell);

// Appends the tab-joined cells of row `index` and its line feed.
using RowLineWriter = std::function<void(std::string& out, std::size_t index)>;

// The row table of `count` rows showing the first `shown` of them, as render_cypher_text writes it with 15.
std::string row_table_text(const std::vector<std::string>& columns, std::size_t count, std::size_t shown,
                           const RowLineWriter& append_line);
std::string row_table_text(const std::vector<std::string>& columns,
                           const std::vector<std::vector<datatypes::Value>>& rows, std::size_t shown);

// A text that begins with the 15-row table of `count` rows given every row in its table instead; false, and the
// text as it was, when it begins otherwise or holds every row already.
bool complete_row_table(std::string& text, const std::vector<std::string>& columns, std::size_t count,
                        const RowLineWriter& append_line);

// Records of a CSV text, minus the header, never below zero: a line feed or a carriage return (swallowing a
// following line feed) outside quotes ends a record, and text after the last end is one more.
std::size_t csv_data_rows(std::string_view csv);

// The CSV unchanged up to 200 data rows; beyond that the header and 200 rows and a notice naming the total.
std::string inline_csv_text(std::string_view csv);

// The bytes of a CSV text's first `records` records (the header is the first), ends included; the whole text
// when it has fewer.
std::size_t csv_head_bytes(std::string_view csv, std::size_t records);

}  // namespace tessel::mcp::tools
