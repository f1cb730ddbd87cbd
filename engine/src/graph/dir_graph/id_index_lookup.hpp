#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "graph/dir_graph/id_indices.hpp"

namespace tessel::graph::dir_graph {

class DirGraph;
class DuplicateIdCollector;

// The graph's per-type id indexes as they stand, for the batch writers' checks and the savers; the lookups
// below build a missing index first.
const IdIndices& graph_id_indices(const DirGraph& graph) noexcept;
// The id indexes, to install, publish, drop or extend an entry (they keep their own lock).
IdIndices& graph_id_indices_for_write(DirGraph& graph) noexcept;

// The type's nodes keyed by id, the first node met with an id winning; `nodes` counts the nodes with an id.
// On a memory graph the plain text ids of the type's id column are held in place, keyed by `text_hash`.
IdIndex build_id_index(const DirGraph& graph, std::string_view type, std::uint64_t& nodes,
                       TextIdBase::Hash text_hash = TextIdBase::keyed_hash);

// The type's current id index for a reader: the loaded one, else the one over the disk generation's id index
// file. A graph loaded without such a file holds none, and a write may have made one stale: the first lookup
// builds it and installs it for the next. Null for a type the storage does not
// hold. The id table is a cache behind its own lock (readers of a shared record may install into it); two
// readers racing build the same index from the same nodes, the first one stored is kept, and readers keep
// the handle they were given. A build that meets a duplicate id warns into the collector (standard error when
// none is given).
std::shared_ptr<const IdIndex> current_id_index(const DirGraph& graph, std::string_view type,
                                                DuplicateIdCollector* duplicate_ids);

// How many ids of a type a caller looks up in turn: one, or a list of them, which the type's index serves.
enum class IdLookups : std::uint8_t { One, Many };

// The node the type's id index answers for each of `keys`, in order (none for a key no node holds); none
// for a type the storage does not hold. The first such lookup of a type whose index was never built, loaded
// or dropped by a write (`IdIndices::lookup_road`) is answered by one scan of the type's ids
// (`scan_id_column`), which costs less than building the index; the next one, or one whose key the scan
// finds on more than one node, builds the index as `current_id_index` does (warning of its repeats), so the
// answers are the index's either way. A caller about to look up `Many` ids builds the index at once.
std::optional<std::vector<std::optional<NodeIndex>>> find_id_keys(const DirGraph& graph, std::string_view type,
                                                                  std::span<const datatypes::Value> keys,
                                                                  IdLookups lookups,
                                                                  DuplicateIdCollector* duplicate_ids);

// The nodes of `type` that hold one of `ids`, each once. A value is looked up under every key an equality
// on it matches (an integral float under the integer too); a value no node holds, or one that equals
// nothing, adds none.
hashing::FlatHashSet<NodeIndex> collect_node_ids_by_id_values(const DirGraph& graph, std::string_view type,
                                                             std::span<const datatypes::Value> ids,
                                                             DuplicateIdCollector* duplicate_ids);

}  // namespace tessel::graph::dir_graph
