#pragma once

#include <optional>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"

// Which nodes can stand in for one node pattern. The cheapest complete source is chosen in a fixed order: a
// node the caller has already bound, an id anchor through the id indexes, an equality index of the label,
// the label's node list (type index and secondary labels, or a union of labels), and last a walk over every
// node. Whatever the source, the answer is the same set; candidates from an index are checked against the
// whole pattern again, so an index only narrows the walk.
namespace tessel::graph::languages::cypher::pattern {

inline constexpr std::string_view kNodeScanTimedOut =
    "Query timed out during node scan. Hint: add an index on a predicate property (create_index), anchor with "
    "MATCH (n {id: ...}), or raise timeout_ms.";

// Whether the node carries the labels the pattern asks for: one of `alt_labels` when present (else
// `node_type`), and every label of `extra_labels`.
bool node_has_pattern_labels(const dir_graph::DirGraph& graph, NodeIndex node, const NodePattern& pattern);

// The nodes for the pattern in ascending node order (a bound node alone), or the scan's deadline or
// cancel text. `cap` stops the list once it holds that many nodes.
Outcome<std::vector<NodeIndex>> find_matching_nodes(const PatternMatcher& m, const NodePattern& pattern,
                                                    std::optional<std::uint64_t> cap = std::nullopt);

}  // namespace tessel::graph::languages::cypher::pattern
