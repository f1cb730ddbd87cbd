#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}

namespace tessel::graph::dir_graph {

// Making, copying and replacing whole graph records, for units that hold graphs without reading or writing
// their parts: each record lives behind the shared handle, so these units need not compile the container's
// definition. Each is what `dir_graph.hpp`'s constructors do, defined beside them.

// `DirGraph::new_empty()` on the heap: an empty in-memory graph stamped with this library's version.
SharedGraph shared_new_empty_graph();
// `DirGraph::from_storage(backend)` on the heap: a record around the backend, every other part initial.
SharedGraph shared_graph_from_storage(storage::GraphBackend backend);
// A copy of `graph` on the heap, member by member: a snapshot a failed write puts back.
SharedGraph shared_graph_copy(const DirGraph& graph);

// `live` replaced by `replacement` in the same storage (the container has no assignment: its record may be
// shared by handle elsewhere, and every holder goes on reading the same address).
void replace_graph_record(DirGraph& live, DirGraph&& replacement);

}  // namespace tessel::graph::dir_graph
