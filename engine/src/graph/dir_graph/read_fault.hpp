#pragma once

#include <expected>

#include "error/engine_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// Whether what a reader just took from the graph's records was the graph. A mapped file another process cut
// short reads as zeros, and a column whose saved cells fail to decode at their first read reads as nulls;
// either is then a file fault of the graph, given as "File I/O error: <the fault>" (see
// `storage::check_mapped_files_intact`). A statement asks it once its reads are done, and so does every walk
// that reads records outside a statement (the description, the exploration report, the code-entity lookup),
// so that none of them answers nulls for data that is there.
std::expected<void, error::EngineError> check_graph_reads(const DirGraph& graph);

}  // namespace tessel::graph::dir_graph
