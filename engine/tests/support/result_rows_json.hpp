#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "graph/languages/cypher/executor/operators/result/result_table.hpp"
#include "param/json_form.hpp"

namespace tessel::testing {

// The rows of a result in the JSON form `vantrel query --format json` prints them.
inline std::string rows_json(const graph::languages::cypher::statement::CypherResult& result) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : result.rows) {
    nlohmann::json cells = nlohmann::json::array();
    for (const auto& cell : row) cells.push_back(param::value_to_tagged_json(cell));
    rows.push_back(std::move(cells));
  }
  return rows.dump();
}

// The column names, a space, then the rows as above.
inline std::string columns_and_rows_json(const graph::languages::cypher::statement::CypherResult& result) {
  return nlohmann::json(result.columns).dump() + " " + rows_json(result);
}

}  // namespace tessel::testing
