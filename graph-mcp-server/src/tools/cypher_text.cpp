/*
 * Turns an engine result into the text an agent reads and cuts that text to size.
 * render_cypher_text chooses by output format between a tab-joined table and the engine's CSV,
 * which is inlined or handed to the export server; both end with the same trailer. The CSV helpers
 * share one quote-aware scanner, so counting rows and cutting after a row agree on where a record
 * ends. complete_row_table swaps the short table at the front of a finished text for the full one,
 * which works because both come from row_table_text.
 */
#include "tools/cypher_text.hpp"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "param/json_form.hpp"
#include "tools/csv_export.hpp"
#include "tools/retrieval_facts.hpp"

namespace tessel::mcp::tools {

namespace {

using datatypes::ValueKind;

void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Fixed notation of the largest double takes 309 digits.
  char text[400];
  // Without a precision, to_chars writes the fewest digits that read back as the same double: 0.1
  // stays 0.1 and 1e21 becomes a 1 with 21 zeros. The longest texts come from tiny values, near
  // 330 characters around 1e-308, so the buffer must stay above that.
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  out.append(text, written.ptr);
}

void append_joined_row(std::string& out, const std::vector<datatypes::Value>& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += '\t';
    append_cell_text(out, row[i]);
  }
  out += '\n';
}

std::string row_table(const graph::engine::QueryResult& result) {
  return row_table_text(result.columns, result.rows, kTextRowLimit);
}

// The warnings, then how the vector scores were served; each block only when it has something to say.
std::string result_trailer(const graph::engine::QueryResult& result) {
  std::string out;
  if (!result.warnings.empty()) {
    out += "\nwarnings:\n";
    for (const auto& warning : result.warnings) out += "  - " + warning + "\n";
  }
  // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw and
  // lose the whole answer.
  if (!result.retrieval.empty()) out += "\nretrieval: " + retrieval_facts_to_json(result.retrieval).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return out;
}

// Scans records as csv_data_rows counts them; `on_record_end` gets the offset just past each record's end.
template <typename OnRecordEnd>
std::size_t scan_csv_records(std::string_view csv, OnRecordEnd&& on_record_end) {
  std::size_t records = 0;
  bool in_quotes = false;
  bool open_record = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (c == '"') {
      // A doubled quote inside a quoted field is one literal quote, so both are skipped and the
      // field stays open: in "a""b" just the first and last quotes toggle.
      if (in_quotes && i + 1 < csv.size() && csv[i + 1] == '"') {
        ++i;
      } else {
        in_quotes = !in_quotes;
      }
      open_record = true;
    } else if (!in_quotes && (c == '\n' || c == '\r')) {
      if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ++i;
      ++records;
      open_record = false;
      // By now i stands on the last byte of the line end, so i + 1 is where the next record
      // starts: for h CR LF 1 the callback gets (1, 3). A false from it stops the scan.
      if (!on_record_end(records, i + 1)) return records;
    } else {
      open_record = true;
    }
  }
  // A last record without a line end is counted but not reported to the callback, so callers that
  // cut start from csv.size(): h LF 1 LF 2 reports two ends and returns 3.
  return open_record ? records + 1 : records;
}

}  // namespace

void append_cell_text(std::string& out, const datatypes::Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId: out += std::to_string(value.as_unique_id()); return;
    case ValueKind::Int64: out += std::to_string(value.as_int64()); return;
    case ValueKind::Float64: append_float(out, value.as_float64()); return;
    case ValueKind::String: out += value.as_string(); return;
    case ValueKind::Boolean: out += value.as_boolean() ? "true" : "false"; return;
    case ValueKind::Null: out += "null"; return;
    case ValueKind::NodeRef: out += "node[" + std::to_string(value.as_node_ref()) + "]"; return;
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map: break;
    default: {
      // Dates, times, points and durations have one string form in the tagged JSON as well.
      const auto tagged = param::value_to_tagged_json(value);
      if (tagged.is_string()) {
        out += tagged.get<std::string>();
        return;
      }
      out += tagged.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
  }
  out += param::value_to_tagged_json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append_json_cell_text(std::string& out, const nlohmann::json& cell) {
  switch (cell.type()) {
    case nlohmann::json::value_t::number_integer: out += std::to_string(cell.get<std::int64_t>()); return;
    // Unsigned has its own case because a value above the int64 maximum would come out negative if
    // read as int64.
    case nlohmann::json::value_t::number_unsigned: out += std::to_string(cell.get<std::uint64_t>()); return;
    // dump would write 3.0 where the table made from engine values has 3, and complete_row_table
    // needs matching bytes.
    case nlohmann::json::value_t::number_float: append_float(out, cell.get<double>()); return;
    case nlohmann::json::value_t::string: out += cell.get_ref<const std::string&>(); return;
    case nlohmann::json::value_t::boolean: out += cell.get<bool>() ? "true" : "false"; return;
    case nlohmann::json::value_t::null: out += "null"; return;
    default: out += cell.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); return;
  }
}

std::string row_table_text(const std::vector<std::string>& columns, std::size_t count, std::size_t shown,
                           const RowLineWriter& append_line) {
  if (count == 0) return "No results.";
  std::string out = std::to_string(count);
  out += count <= shown ? " row(s):\n" : " row(s) (showing first " + std::to_string(shown) + "):\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += '\t';
    out += columns[i];
  }
  out += '\n';
  for (std::size_t i = 0; i < count && i < shown; ++i) append_line(out, i);
  return out;
}

std::string row_table_text(const std::vector<std::string>& columns,
                           const std::vector<std::vector<datatypes::Value>>& rows, std::size_t shown) {
  return row_table_text(columns, rows.size(), shown,
                        [&rows](std::string& out, std::size_t i) { append_joined_row(out, rows[i]); });
}

bool complete_row_table(std::string& text, const std::vector<std::string>& columns, std::size_t count,
                        const RowLineWriter& append_line) {
  if (count <= kTextRowLimit) return false;
  // The 15-row table is rebuilt with the caller's writer and must match the start of the text byte
  // for byte, so a writer that formats one shown cell differently leaves the text alone. On a
  // match just that prefix is replaced: "40 row(s) (showing first 15):" becomes "40 row(s):" with
  // 40 lines, and whatever follows the table stays.
  const std::string shown = row_table_text(columns, count, kTextRowLimit, append_line);
  if (!text.starts_with(shown)) return false;
  text.replace(0, shown.size(), row_table_text(columns, count, count, append_line));
  return true;
}

std::string render_cypher_text(const graph::engine::QueryResult& result, const http::CsvHttpServerHandle* csv_export) {
  if (result.output_format != graph::engine::QueryOutputFormat::Csv) return row_table(result) + result_trailer(result);
  const std::string csv = graph::engine::result_csv(result);
  const std::string body = csv_export ? exported_csv_body(csv, result.rows.size(), *csv_export) : inline_csv_text(csv);
  return body + result_trailer(result);
}

std::size_t csv_data_rows(std::string_view csv) {
  const std::size_t records = scan_csv_records(csv, [](std::size_t, std::size_t) { return true; });
  // An empty text has no records, and the guard keeps the unsigned subtraction from wrapping.
  return records > 0 ? records - 1 : 0;
}

std::size_t csv_head_bytes(std::string_view csv, std::size_t records) {
  std::size_t end = csv.size();
  scan_csv_records(csv, [&](std::size_t seen, std::size_t at) {
    if (seen < records) return true;
    end = at;
    return false;
  });
  return end;
}

std::string inline_csv_text(std::string_view csv) {
  const std::size_t data_rows = csv_data_rows(csv);
  if (data_rows <= kInlineCsvRowLimit) return std::string(csv);
  std::size_t kept_bytes = csv.size();
  scan_csv_records(csv, [&kept_bytes](std::size_t records, std::size_t end) {
    // The header is a record too, so 200 data rows end with record 201; of 250 rows, the last 50
    // are cut.
    if (records < kInlineCsvRowLimit + 1) return true;
    kept_bytes = end;
    return false;
  });
  std::string out(csv.substr(0, kept_bytes));
  if (out.back() != '\n' && out.back() != '\r') out += '\n';
  // The 200 is spelled out in this text, so it has to change along with kInlineCsvRowLimit. The
  // row and byte totals describe the uncut CSV.
  out += "\nFORMAT CSV truncated: showing the first 200 of " + std::to_string(data_rows) + " row(s) (" +
         std::to_string(csv.size()) +
         " bytes in full). Narrow the query (WHERE / LIMIT / SKIP / aggregate) to fit, or ask the operator to "
         "enable extensions.csv_http_server in the server manifest, which returns the complete CSV as a fetch URL "
         "instead of inline text.\n";
  return out;
}

}  // namespace tessel::mcp::tools
