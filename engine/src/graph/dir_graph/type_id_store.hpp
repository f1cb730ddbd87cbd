#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::storage {
class GraphBackend;
namespace column_store {
class ColumnStore;
}
}  // namespace tessel::graph::storage

namespace tessel::graph::dir_graph {

// Where the ids of a type's nodes are read in place: the column store that holds the type on a memory graph,
// or null on another backend or for a type without a store. The type's id index keeps the plain texts of
// this store's id column where they lie, and a scan of the type's ids reads them there.
const storage::column_store::ColumnStore* memory_type_id_store(const DirGraph& graph, std::string_view type);

// The row of `node`'s id in `store`: none when the node is not a row of the store or its record holds an id
// of its own. Only reads shared state, so it may run on many threads side by side.
std::optional<std::uint32_t> id_row_in_store(const storage::GraphBackend& backend,
                                             const storage::column_store::ColumnStore& store, NodeIndex node);

}  // namespace tessel::graph::dir_graph
