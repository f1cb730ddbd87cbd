#pragma once

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}
namespace tessel::graph::storage::disk {
class TypeIndices;
}

namespace tessel::graph::dir_graph {

// The parts of the store that the query operators, the procedures, the checks and the savers read: the
// storage backend, the type index over it and the secondary labels. A unit that needs nothing else of the
// graph includes this header and knows the graph as `dir_graph_fwd.hpp` declares it; one that uses what the
// first two return includes the part's own header (`storage/backend.hpp`, `storage/disk/type_index.hpp`).
// Each read is one call and a load or two: a loop over rows takes the part once before it starts rather than
// once per row. The parts are changed through the container's own writes (`backend_for_write`,
// `add_to_type_index`, `add_node_labels`, ...).

const storage::GraphBackend& graph_backend(const DirGraph& graph) noexcept;
const storage::disk::TypeIndices& graph_type_indices(const DirGraph& graph) noexcept;
// False whenever the map below is empty: a label test reads the map only when this is true.
bool graph_has_secondary_labels(const DirGraph& graph) noexcept;
// Label -> its secondary members, each list ascending, of live nodes, none empty.
const hashing::FlatHashMap<InternedKey, NodeList>& graph_secondary_labels(const DirGraph& graph) noexcept;

}  // namespace tessel::graph::dir_graph
