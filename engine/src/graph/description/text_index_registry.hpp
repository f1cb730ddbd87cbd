#pragma once

#include <vector>

#include "graph/description/section_writers.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// The graph's registry of relationship text indexes as the description lists them.
namespace tessel::graph::description {

// (relationship type, text column) of every built relationship text index, ordered by type, then column.
std::vector<TextIndexColumn> relationship_text_index_columns(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::description
