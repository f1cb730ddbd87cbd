/*
 * Turns a batch of edges, grouped by source type, target type and edge type, into one table per
 * group and loads the tables into the graph one after another, stopping at the first failure.
 */
#include "docs/doc_edges.hpp"

#include <utility>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/engine/batch_writes.hpp"

namespace vantrel::ingest::docs {

using tessel::datatypes::Value;

std::expected<std::uint64_t, std::string> add_doc_edges(tessel::graph::dir_graph::DirGraph& graph, DocEdgeBatch batch) {
  std::uint64_t total = 0;
  for (auto& [key, pairs] : batch) {
    const auto& [source_type, target_type, edge_type] = key;
    std::vector<std::vector<Value>> rows;
    rows.reserve(pairs.size());
    // The strings are moved out of the pairs, but the emptied pairs stay in the vector, so its
    // size still gives the right number for the total below.
    for (auto& [source, target] : pairs) {
      std::vector<Value> row;
      row.reserve(2);
      row.push_back(Value::string(std::move(source)));
      row.push_back(Value::string(std::move(target)));
      rows.push_back(std::move(row));
    }
    auto frame = tessel::datatypes::DataFrame::from_rows({"source_id", "target_id"}, std::move(rows));
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto loaded =
        tessel::graph::engine::add_connections(graph, std::move(*frame), edge_type, source_type, "source_id",
                                                 target_type, "target_id", std::nullopt, std::nullopt, "update", false);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    total += pairs.size();
  }
  return total;
}

}  // namespace vantrel::ingest::docs
