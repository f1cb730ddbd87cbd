#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// What one pass over a type's ids found for a few lookup keys.
struct IdColumnScan {
  // Per key, in the order given, the node the type's id index answers for it, or none.
  std::vector<std::optional<NodeIndex>> nodes;
  // Whether some key is held by more than one member. The index keeps the first of them and its build warns
  // of the repeats, so a caller that must say so builds the index instead.
  bool repeated = false;
};

// The keys looked up among the type's ids without building its index: one pass over the members in
// type-index order, the texts of the type's id column read in place (the members whose id the column does
// not hold as a plain text read one by one), each key answered by the first member holding it, in any form
// of its number, as the index's build enters them. None when the graph does not keep the type's ids in a
// column store of a memory or disk graph, or holds no such type. Reads shared state only.
std::optional<IdColumnScan> scan_id_column(const DirGraph& graph, std::string_view type,
                                           std::span<const datatypes::Value> keys);

}  // namespace tessel::graph::dir_graph
