#pragma once

#include <filesystem>
#include <string_view>

#include "graph/engine/graphs.hpp"

namespace vantrel::bench {

// The road users take from a built graph to a query: `graph` saved as a portable file under the temporary
// directory, then opened the way `vantrel query` opens it. The file is removed once it has been read; a
// failure to save or open ends the benchmark process with the reason. The built graph is released before the
// open (when the caller handed over the only reference), so the printed load time and added resident memory
// are the open's own.
tessel::graph::engine::Graph save_and_open(tessel::graph::engine::Graph graph, std::string_view file_stem);

// Removes a saved graph file together with the writer-lease files a save leaves beside it; absent files are
// passed over.
void remove_saved_graph_file(const std::filesystem::path& path);

}  // namespace vantrel::bench
