/*
 * Passes one finished table to the engine's node or connection batch, moving the frame in and
 * reducing the answer to success or the engine's own error.
 */
#include "builder/load/table_loads.hpp"

#include "graph/engine/batch_writes.hpp"

namespace vantrel::ingest::load {

StageResult load_node_table(DirGraph& graph, DataFrame frame, std::string_view node_type, std::string_view id_column,
                            std::string_view title_column, std::optional<std::string_view> conflict_handling) {
  auto report =
      tessel::graph::engine::add_nodes(graph, std::move(frame), node_type, id_column, title_column, conflict_handling);
  if (!report) return std::unexpected(std::move(report.error()));
  return {};
}

StageResult load_edge_table(DirGraph& graph, EdgeTable table) {
  // Endpoints are given by type and id column alone; the table's `source_rows` and `target_rows`
  // are not passed on this road.
  auto report = tessel::graph::engine::add_connections_between(graph, std::move(table.frame), table.relationship,
                                                                 table.source_type, table.source_column,
                                                                 table.target_type, table.target_column, {});
  if (!report) return std::unexpected(std::move(report.error()));
  return {};
}

}  // namespace vantrel::ingest::load
