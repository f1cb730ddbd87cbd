#pragma once

#include <expected>
#include <map>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/file/unified_columns.hpp"

// The column stores of a graph in mapped mode live in column files of the disk mode's own form, written
// once into a private working directory of this process and mapped read-only from there; writes go to the
// heap layer above each mapping, as they do on a disk graph.
namespace tessel::graph::io {

// Every column store of the graph with its declared property kinds, by node type name.
std::map<std::string, PreparedColumnStore, std::less<>> prepared_column_stores(const dir_graph::DirGraph& graph);

// Writes the graph's column stores into column files in a new private working directory and installs a
// store over each file's mapping in their place. The directory goes when the last store mapping its files
// does. A store the column file cannot hold (columns of mixed kinds) stays in memory as it is. Texts: the
// working directory's ("creating a private working directory under '<dir>': <cause>"), "unified columns
// write failed: <cause>", and the mapping's ("reading '<file>': ...").
std::expected<void, std::string> map_column_stores_to_files(dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
