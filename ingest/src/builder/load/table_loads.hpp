#pragma once

// The two roads by which every loader table enters the graph: the node batch and the connection batch, both
// called the way every stage calls them (default conflict handling unless said otherwise, no title columns
// and one relationship per row for connections, identical rows not counted). Their load reports are not used.

#include <optional>
#include <string_view>

#include "builder/load/edge_table.hpp"
#include "builder/load/load_context.hpp"

namespace vantrel::ingest::load {

StageResult load_node_table(DirGraph& graph, DataFrame frame, std::string_view node_type, std::string_view id_column,
                            std::string_view title_column,
                            std::optional<std::string_view> conflict_handling = std::nullopt);

StageResult load_edge_table(DirGraph& graph, EdgeTable table);

}  // namespace vantrel::ingest::load
