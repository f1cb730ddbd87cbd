#pragma once

#include <span>
#include <string>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// A statement that reads several columns a saved graph left undecoded would decode them one at a time, each at
// its first read. Given the (node type, property) pairs it reads, these are decoded side by side before it runs.
namespace tessel::graph::dir_graph {

// Decodes side by side every deferred column that holds one of `reads` (the property seen through the type's id
// and title aliases, in every segment of the type's store); returns once all are decoded. A pair naming no
// stored column, and a column already decoded, is passed over. A column that fails to decode keeps its fault,
// which the statement's check after its reads reports as it would after a first read.
void decode_read_columns_ahead(const DirGraph& graph, std::span<const std::pair<std::string, std::string>> reads);

}  // namespace tessel::graph::dir_graph
