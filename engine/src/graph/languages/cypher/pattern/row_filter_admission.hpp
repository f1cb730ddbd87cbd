#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "graph/languages/cypher/pattern/row_filter.hpp"
#include "graph/storage/edge_reference.hpp"

// The admission tests other operators take as callables: a node, or a relationship by its edge index alone,
// against the statement's row filter; and two small lookups their messages use.
namespace tessel::graph::languages::cypher::pattern {

// Whether the filter admits the node: its slot bit first (a slot beyond the bitmap counts as admitted), then
// the node guards of the labels it carries. Reads nothing of the node when the bit alone refuses it.
bool filter_admits_node(const RowFilter& filter, const dir_graph::DirGraph& graph, NodeIndex node);

// Whether the filter admits the relationship at `edge` with both its endpoints. An edge index that names no
// live relationship (past the last slot, a vacant slot, a removed edge) is never admitted.
bool hop_admits_edge_index(const RowFilter& filter, const dir_graph::DirGraph& graph, EdgeIndex edge);

// The tests scans and expansions make against the statement's installed filter; everything passes when the
// statement runs unfiltered.
inline bool statement_admits_node(const executor::CypherExecutor& ex, NodeIndex node) {
  const RowFilter* filter = ex.valid_time->filter();
  return filter == nullptr || filter_admits_node(*filter, *ex.graph, node);
}
inline bool statement_admits_hop(const executor::CypherExecutor& ex, const storage::EdgeReference& edge) {
  const RowFilter* filter = ex.valid_time->filter();
  return filter == nullptr ||
         admits_hop(*filter, *ex.graph, edge.index, edge.connection_type, edge.source, edge.target);
}

// The number of nodes of `type` the filter admits when it is known without visiting them: none when the graph
// has secondary labels (a declared secondary label may hide a node of any type), when the context is a range,
// when the filter holds admitted node slots that are not a mask of its declarations, or when the type is
// declared and its declaration has no endpoint index; otherwise the type's count, or the index's count of the
// type's nodes valid at the instant.
std::optional<std::uint64_t> countable_type_node_count(const RowFilter& filter, const dir_graph::DirGraph& graph,
                                                       std::string_view type);

// The title of a node as text, "?" for a node without one.
std::string node_title_display(const dir_graph::DirGraph& graph, NodeIndex node);

// "<type> relationship from node '<source title>' to node '<target title>'".
std::string describe_relationship_endpoints(const dir_graph::DirGraph& graph, std::string_view relationship_type,
                                            NodeIndex source, NodeIndex target);

// Whether a map keyed by pairs of texts holds the pair (first, second).
template <class Mapped, class Compare, class Alloc>
bool has_text_pair_key(const std::map<std::pair<std::string, std::string>, Mapped, Compare, Alloc>& map,
                       std::string_view first, std::string_view second) {
  return map.contains(std::pair<std::string, std::string>(std::string(first), std::string(second)));
}

}  // namespace tessel::graph::languages::cypher::pattern
