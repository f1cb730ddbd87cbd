#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}

namespace tessel::graph::dir_graph {

// A label resolved once for many membership tests: scans build it before walking nodes, so that each test
// is a key comparison and a binary search, with no hashing. Borrows the member list: the label's members
// must not change while the matcher is in use.
struct LabelMatcher {
  InternedKey key;
  std::optional<std::span<const NodeIndex>> members;

  static LabelMatcher resolve(const DirGraph& graph, std::string_view label);
};

// Whether the node's primary type is the matcher's label or the node is one of its secondary members.
bool node_has_resolved_label(const LabelMatcher& matcher, const storage::GraphBackend& backend, NodeIndex node);

// Secondary labels of the node in name order.
std::vector<std::string> secondary_label_names(const DirGraph& graph, NodeIndex node);
// Whether the node's primary type is the label or the node is one of the label's secondary members.
bool node_has_label(const DirGraph& graph, NodeIndex node, InternedKey label);
// The nodes of that primary type plus the label's secondary members (saturating at the largest count).
std::uint64_t labelled_node_count(const DirGraph& graph, std::string_view label);

// The node's labels: its primary type first, then its secondary labels in name order; empty when the node
// does not exist.
std::vector<InternedKey> node_labels(const DirGraph& graph, NodeIndex node);

// The nodes of that primary type (type index order), then the label's secondary members (ascending).
std::vector<NodeIndex> nodes_with_label(const DirGraph& graph, std::string_view label);

// The label changes of the write statements, the batch writers and the ontology. Each records its undo entry
// and the node's label image before the change. The caller has interned the label's name.
// False when the node does not exist, has the label as its primary type or carries it already.
bool add_node_label(DirGraph& graph, NodeIndex node, InternedKey label);
// The label added to each of the nodes that lacks it: (added, skipped).
std::pair<std::uint64_t, std::uint64_t> add_label_to_nodes(DirGraph& graph, std::span<const NodeIndex> nodes,
                                                           InternedKey label);
// Whether the label was removed, or the refusal text (managed label, primary type).
std::expected<bool, std::string> remove_node_label(DirGraph& graph, NodeIndex node, InternedKey label);

// Before a label change: on a recording storage whose capture is on, keeps the node's labels as they are
// now in its before-image.
void capture_node_labels(DirGraph& graph, NodeIndex node);

// Switches a managed label to `Open` when a node outside the label's declared closure gains it.
void open_managed_label_for_node(DirGraph& graph, NodeIndex node, InternedKey label);

}  // namespace tessel::graph::dir_graph
