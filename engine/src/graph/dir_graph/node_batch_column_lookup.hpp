#pragma once

#include "hashing/flat_hash.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

using ColumnLookup = hashing::FlatHashMap<std::string, std::size_t>;

// Starts a node batch: empties the last violation, and gives the batch table's column name -> index map
// when the batch's rows need checks that read values by name (a unique index anywhere, or field types, a
// primary key or property-type constraints on the type); none otherwise.
std::optional<ColumnLookup> node_batch_column_lookup(DirGraph& graph, std::string_view node_type,
                                                     const datatypes::DataFrame& table);

}  // namespace tessel::graph::dir_graph
