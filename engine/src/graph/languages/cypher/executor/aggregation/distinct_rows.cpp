/*
 * Removes duplicate rows by building one key per row from its column values and keeping a row only
 * when an index of seen keys accepts that key.
 */
#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

GroupKey projected_row_key(const ResultRow& row, const std::vector<std::string>& columns) {
  GroupKey key;
  key.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Column i sits at slot i of a projected row (semantic/bound_projection.hpp).
    const datatypes::Value* v = row.projected.find_at(i, columns[i]);
    key.push_back(GroupKeyPart{v ? *v : datatypes::Value::null()});
  }
  return key;
}

void drop_duplicate_rows(std::vector<ResultRow>& rows, const std::vector<std::string>& columns) {
  GroupIndex seen;
  std::vector<ResultRow> kept;
  kept.reserve(rows.size());
  for (ResultRow& row : rows) {
    // The key holds copies of the row's values and is built before the row is moved out.
    if (seen.try_emplace(projected_row_key(row, columns), kept.size()).second) kept.push_back(std::move(row));
  }
  rows = std::move(kept);
}

}  // namespace tessel::graph::languages::cypher::executor::aggregation
