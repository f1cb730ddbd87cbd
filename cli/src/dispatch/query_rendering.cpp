#include "dispatch/query_rendering.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"
#include "param/json_form.hpp"
#include "text/float_text.hpp"

namespace vantrel::cli {

namespace {

std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string escaped_cell_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string render_query_json(std::span<const std::string> columns, std::span<const QueryRow> rows) {
  // Each tree is released leaves first should a refused allocation unwind through it (its own destructor
  // would allocate).
  nlohmann::json document = nlohmann::json::object();
  const vantrel::json_release::JsonTreeRelease release_document(document);
  document["columns"] = nlohmann::json::array();
  for (const std::string& column : columns) document["columns"].push_back(column);
  document["rows"] = nlohmann::json::array();
  for (const QueryRow& row : rows) {
    nlohmann::json cells = nlohmann::json::array();
    const vantrel::json_release::JsonTreeRelease release_cells(cells);
    for (const tessel::datatypes::Value& cell : row) {
      nlohmann::json tagged = tessel::param::value_to_tagged_json(cell);
      const vantrel::json_release::JsonTreeRelease release_tagged(tagged);
      cells.push_back(std::move(tagged));
    }
    document["rows"].push_back(std::move(cells));
  }
  // "columns" sorts before "rows", so the object's own key order is the required one.
  return compact_json(document) + "\n";
}

std::string render_query_human(std::span<const std::string> columns, std::span<const QueryRow> rows) {
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += '\t';
    out += escaped_cell_text(columns[i]);
  }
  out += '\n';
  for (const QueryRow& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += '\t';
      if (row[i].is(tessel::datatypes::ValueKind::String)) {
        out += escaped_cell_text(row[i].as_string());
      } else if (row[i].is(tessel::datatypes::ValueKind::Float64) && !std::isfinite(row[i].as_float64())) {
        // JSON writes an infinity or NaN as null; the cell says what it holds, as toString() does.
        tessel::text::append_shortest_float(out, row[i].as_float64());
      } else {
        out += compact_json(tessel::param::value_to_tagged_json(row[i]));
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace vantrel::cli
