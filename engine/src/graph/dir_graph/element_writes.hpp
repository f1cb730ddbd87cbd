#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::datatypes {
class Value;
}
namespace tessel::graph::storage {
struct EdgeRecord;
struct StatementCapture;
}

namespace tessel::graph::dir_graph {

// The storage writes a write statement makes one element at a time: names registered, nodes listed under
// their type and their id, edges added and removed, the automatic-id counter moved, and the storage put back
// as the statement found it. Each keeps the container's own bookkeeping current (the journalled type index,
// the collected connection types, the ontology's after-write lists, the edge embeddings); the caller keeps the
// property indexes and the schema records its write changes. A unit that needs nothing else of the graph
// includes this header and knows the graph as `dir_graph_fwd.hpp` declares it.
//
// The name and counter writes are inline, as the store's reads beside them: a created node or relationship
// registers its names row by row.

// Registers a name; a collision is an internal fault (callers check user names first).
inline storage::InternedKey graph_intern(DirGraph& graph, std::string_view name) {
  return store_reads_detail::store_of(graph).interner.intern(name);
}

// The counter saturates here and this value is never handed out: a wrapped or repeated automatic id would
// silently give two nodes one identity.
inline constexpr std::uint32_t kLastAutomaticId = 0xFFFFFFFFu;
// The automatic ids handed out later are `floor` or above.
inline void graph_raise_automatic_id_floor(DirGraph& graph, std::uint32_t floor) noexcept {
  std::uint32_t& next = store_reads_detail::store_of(graph).next_node_id;
  if (next < floor) next = floor;
}
// The next automatic node id, above every node slot and every raised floor; none once the counter has reached
// `kLastAutomaticId`.
std::optional<std::uint32_t> graph_draw_automatic_id(DirGraph& graph);

// Lists the node under its type, journalled for the running statement's rollback.
void graph_add_to_type_index(DirGraph& graph, std::string_view type, NodeIndex node);
// A loaded id index of the type takes the node (a second node with the id warns into the collector and leaves
// the entry to the first, as a rebuild from the nodes would); an index not loaded is dropped, so the next
// lookup builds it from the nodes.
void graph_index_node_id(DirGraph& graph, std::string_view type, const datatypes::Value& id, NodeIndex node,
                         DuplicateIdCollector* duplicate_ids);

// A collected set of connection types takes the type; an empty set is "not collected yet" and stays so.
void graph_note_connection_type(DirGraph& graph, InternedKey connection_type);
// Adds the edge and notes its connection type; the caller invalidates the edge caches.
storage::EdgeIndex graph_add_edge(DirGraph& graph, NodeIndex source, NodeIndex target, storage::EdgeRecord record);
// Forgets the edge's embedding, then removes it; false when the edge does not exist.
bool graph_remove_edge(DirGraph& graph, storage::EdgeIndex edge);

// Puts back what a recording storage captured when the statement began.
void graph_restore_statement_capture(DirGraph& graph, storage::StatementCapture capture);

}  // namespace tessel::graph::dir_graph
