#include "builder/load/table_loads.hpp"

#include "graph/mutation/node_batch.hpp"

namespace vantrel::ingest::load {

StageResult load_node_table(DirGraph& graph, DataFrame frame, std::string_view node_type, std::string_view id_column,
                            std::string_view title_column, std::optional<std::string_view> conflict_handling) {
  auto report = tessel::graph::mutation::add_nodes_batch(graph, std::move(frame), node_type, id_column, title_column,
                                                         conflict_handling);
  if (!report) return std::unexpected(std::move(report.error()));
  return {};
}

StageResult load_edge_table(DirGraph&, EdgeTable table) {
  return std::unexpected("internal error: no connection batch to load " + std::string(table.relationship));
}

}  // namespace vantrel::ingest::load
