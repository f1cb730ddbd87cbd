#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/change_record_list.hpp"

namespace tessel::graph::dir_graph {

// Type name -> ascending (position, node) of the deleted nodes in the type's node list.
using LocatedPositions = std::map<std::string, std::vector<std::pair<std::size_t, NodeIndex>>, std::less<>>;

// The rollback records of a deletion, taken after the nodes left the storage and before any node list is
// edited: one index-entry-removed record per (list, deleted node in it) with the node's position in the list
// as it stands now, the records of one list in descending position order. Rollback undoes them last first,
// so each list gets its nodes back in ascending position order and comes out exactly as it was.
// Each unique-value key a deleted node owned gets one removal record as well.
void push_deletion_rollback_records(const DirGraph& graph, const hashing::FlatHashSet<NodeIndex>& deleted,
                                    const std::set<std::string, std::less<>>& affected_types,
                                    const LocatedPositions& located, storage::ChangeRecordList& list);

}  // namespace tessel::graph::dir_graph
