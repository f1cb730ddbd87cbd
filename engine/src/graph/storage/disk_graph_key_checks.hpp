#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

struct DiskGraph;

// Every key a freshly opened disk graph holds by number only — each live node's type, each live edge's
// connection type and the keys of its stored properties — must have its name among `names`, read from
// `names_file`: a read resolves these keys to names, and a key without one is a damaged file, not a graph.
// `generation` is the graph directory the graph was opened from. Text: "disk graph <what> in '<file>' holds
// the key <k>, which the names in '<names_file>' do not hold", naming the array or heap file holding it.
std::expected<void, std::string> disk_graph_names_check(const DiskGraph& graph, const StringInterner& names,
                                                        const std::filesystem::path& generation,
                                                        const std::filesystem::path& names_file);

// Every live node's data is read from the column store of its type, so once the generation's columns are
// installed each type a live node slot holds must have one; `columns_file` is the document that lists them.
// Text: "disk graph node slot <n> in '<file>' has the type '<name>', for which '<columns_file>' holds no
// columns".
std::expected<void, std::string> disk_graph_column_stores_check(const DiskGraph& graph, const StringInterner& names,
                                                                const std::filesystem::path& generation,
                                                                const std::filesystem::path& columns_file);

}  // namespace tessel::graph::storage
