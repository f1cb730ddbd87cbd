#pragma once

#include <string>
#include <vector>

#include "graph/storage/names/interner.hpp"
#include "graph/storage/node_view.hpp"

// The stored property names of a node, for the functions that enumerate a node's keys.
namespace tessel::graph::languages::cypher {

// Appends the names of the node's stored properties to `names`, in stored order, leaving out the engine-owned
// names (id, type, title, git_sha, updated_at, modified_by); the caller puts id, title and type in front itself.
// Gives true when some key has no name in the interner (then that key is skipped), and true at once, adding
// nothing, when the interner holds no names at all.
bool node_view_property_list(std::vector<std::string>& names, const storage::NodeProperties& view,
                             const storage::StringInterner& interner);

}  // namespace tessel::graph::languages::cypher
