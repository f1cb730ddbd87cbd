#include "graph/languages/cypher/statement/result_csv.hpp"

#include "datatypes/value_csv.hpp"

namespace tessel::graph::languages::cypher::statement {

void csv_push_field(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\n\r") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string result_to_csv(const CypherResult& result) {
  std::string out;
  for (std::size_t i = 0; i < result.columns.size(); ++i) {
    if (i > 0) out += ',';
    csv_push_field(out, result.columns[i]);
  }
  out += '\n';
  for (const std::vector<datatypes::Value>& row : result.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      csv_push_field(out, datatypes::value_to_csv_field(row[i]));
    }
    out += '\n';
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement
