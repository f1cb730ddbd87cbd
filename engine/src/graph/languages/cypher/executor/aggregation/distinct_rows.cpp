#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

void drop_duplicate_rows(std::vector<ResultRow>& rows, const std::vector<std::string>& columns) {
  aggregation::GroupIndex seen;
  std::vector<ResultRow> kept;
  kept.reserve(rows.size());
  for (ResultRow& row : rows) {
    aggregation::GroupKey key;
    key.reserve(columns.size());
    for (const std::string& c : columns) {
      const datatypes::Value* v = row.value(c);
      key.push_back(aggregation::GroupKeyPart{v ? *v : datatypes::Value::null()});
    }
    if (seen.try_emplace(std::move(key), kept.size()).second) kept.push_back(std::move(row));
  }
  rows = std::move(kept);
}

}  // namespace tessel::graph::languages::cypher::executor::aggregation
