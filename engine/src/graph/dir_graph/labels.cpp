/*
 * Answers which labels a node carries and changes its secondary labels, one node at a time or in
 * bulk. A node's primary type comes from the storage backend, while secondary labels live in the
 * graph's store as one ascending node list per label key. A flag beside those lists lets readers
 * skip them when no label has any. The writers reject a label equal to the node's primary type,
 * keep the lists sorted and free of duplicates, and save the label image and undo record before
 * they touch a list.
 */
#include "graph/dir_graph/labels.hpp"

#include <algorithm>
#include <limits>

#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/capture_node_events.hpp"
#include "graph/storage/capture_node_image.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/recording_backend.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

// Binary search, so the list must be ascending; the writers below insert at the sorted position or
// merge sorted runs to keep it so.
bool list_contains(std::span<const NodeIndex> members, NodeIndex node) {
  return std::binary_search(members.begin(), members.end(), node);
}

// The secondary label keys of a node, sorted by their names' bytes.
std::vector<InternedKey> sorted_secondary_labels(const DirGraph& graph, NodeIndex node) {
  // No per-node label list is consulted: each label's member list is searched for the node, so the
  // cost grows with the number of secondary labels in the graph. The names serve only as sort keys
  // and are dropped afterwards.
  std::vector<std::pair<std::string_view, InternedKey>> named;
  if (!graph_has_secondary_labels(graph)) return {};
  for (const auto& [label, members] : graph_secondary_labels(graph)) {
    if (list_contains(members, node)) named.emplace_back(graph_interner(graph).resolve(label), label);
  }
  std::sort(named.begin(), named.end());
  std::vector<InternedKey> keys;
  keys.reserve(named.size());
  for (const auto& entry : named) keys.push_back(entry.second);
  return keys;
}

}  // namespace

// Derives the key from the name without asking the interner, so an unknown label still gives a
// usable matcher. Members stay unset when the label has no secondary list, and only the primary
// type can then match.
LabelMatcher LabelMatcher::resolve(const DirGraph& graph, std::string_view label) {
  LabelMatcher matcher{InternedKey::from_name(label), std::nullopt};
  if (graph_has_secondary_labels(graph)) {
    const auto it = graph_secondary_labels(graph).find(matcher.key);
    if (it != graph_secondary_labels(graph).end()) matcher.members = std::span<const NodeIndex>(it->second);
  }
  return matcher;
}

bool node_has_resolved_label(const LabelMatcher& matcher, const storage::GraphBackend& backend, NodeIndex node) {
  if (node_type_key(backend, node) == matcher.key) return true;
  return matcher.members && list_contains(*matcher.members, node);
}

// A missing primary type is taken to mean that the node does not exist. The primary cannot appear
// twice, since the add functions refuse it as a secondary label.
std::vector<InternedKey> node_labels(const DirGraph& graph, NodeIndex node) {
  const auto primary = node_type_key(graph_backend(graph), node);
  if (!primary) return {};
  std::vector<InternedKey> labels{*primary};
  const auto secondary = sorted_secondary_labels(graph, node);
  labels.insert(labels.end(), secondary.begin(), secondary.end());
  return labels;
}

// The image is read from the current member lists, so a call made after the list has changed would
// store the new labels as the old ones.
void capture_node_labels(DirGraph& graph, NodeIndex node) {
  if (!storage::storage_keeps_before_images(graph_backend(graph))) return;
  storage::capture_node_label_image(graph_backend_for_write(graph), node, secondary_label_names(graph, node));
}

void open_managed_label_for_node(DirGraph& graph, NodeIndex node, InternedKey label) {
  if (DirGraphBuilder::ontology_declarations(graph).managed_labels.empty()) return;
  const auto name = graph_interner(graph).try_resolve(label);
  if (!name) return;
  const auto managed = DirGraphBuilder::ontology_declarations(graph).managed_labels.find(std::string(*name));
  if (managed == DirGraphBuilder::ontology_declarations(graph).managed_labels.end()) return;
  // A node whose type has the label among its gate entries gains nothing outside the declarations,
  // so the mode stays as it is. A node without a primary type skips this test and opens the label.
  if (const auto type = node_type_key(graph_backend(graph), node)) {
    const auto ancestors = ontology_gate_entry(graph, *type);
    if (std::find(ancestors.begin(), ancestors.end(), label) != ancestors.end()) return;
  }
  managed->second = ManagedLabelMode::Open;
}

std::vector<std::string> secondary_label_names(const DirGraph& graph, NodeIndex node) {
  std::vector<std::string> names;
  for (const InternedKey key : sorted_secondary_labels(graph, node))
    names.emplace_back(graph_interner(graph).resolve(key));
  return names;
}

// Same test as the matcher's, but it looks the label up on every call, which suits single checks
// rather than scans.
bool node_has_label(const DirGraph& graph, NodeIndex node, InternedKey label) {
  if (node_type_key(graph_backend(graph), node) == label) return true;
  if (!graph_has_secondary_labels(graph)) return false;
  const auto& secondary = graph_secondary_labels(graph);
  const auto it = secondary.find(label);
  return it != secondary.end() && list_contains(it->second, node);
}

std::vector<NodeIndex> nodes_with_label(const DirGraph& graph, std::string_view label) {
  const GraphStore& store = DirGraphBuilder::store(graph);
  std::vector<NodeIndex> nodes;
  if (const auto view = storage::disk::type_indices_get(*store.type_indices, label)) {
    // The two parts are joined without removing duplicates: the add functions never list a node
    // under its own primary type.
    nodes = storage::disk::type_indices_view_to_vec(*view);
  }
  if (store.has_secondary_labels) {
    const auto it = store.secondary_labels.find(InternedKey::from_name(label));
    if (it != store.secondary_labels.end()) nodes.insert(nodes.end(), it->second.begin(), it->second.end());
  }
  return nodes;
}

std::uint64_t labelled_node_count(const DirGraph& graph, std::string_view label) {
  std::uint64_t count = 0;
  if (const auto view = storage::disk::type_indices_get(graph_type_indices(graph), label)) {
    count = storage::disk::type_indices_view_len(*view);
  }
  if (graph_has_secondary_labels(graph)) {
    const auto& secondary = graph_secondary_labels(graph);
    const auto it = secondary.find(InternedKey::from_name(label));
    if (it != secondary.end()) {
      const std::uint64_t members = it->second.size();
      // Compares against the room left before adding, because the sum itself would wrap around.
      // With 3 primary nodes and 4 members the room is ample and the result is 7.
      count = members > std::numeric_limits<std::uint64_t>::max() - count ? std::numeric_limits<std::uint64_t>::max()
                                                                         : count + members;
    }
  }
  return count;
}

bool add_node_label(DirGraph& graph, NodeIndex node, InternedKey label) {
  GraphStore& store = DirGraphBuilder::store(graph);
  const auto primary = node_type_key(*store.backend, node);
  if (!primary || *primary == label) return false;
  const auto existing = store.secondary_labels.find(label);
  // Tells the undo record whether this addition brings the label's list into being.
  const bool created = existing == store.secondary_labels.end();
  std::size_t position = 0;
  if (!created) {
    const NodeList& members = existing->second;
    // With members 2, 5, 9 and node 7 the search stops at 9, giving position 2 and later the list
    // 2, 5, 7, 9. A label without a list keeps position 0.
    const auto at = std::lower_bound(members.begin(), members.end(), node);
    if (at != members.end() && *at == node) return false;
    position = static_cast<std::size_t>(at - members.begin());
  }
  // Every early return lies above this line, so a call that changes nothing leaves no image,
  // record or event behind.
  capture_node_labels(graph, node);
  // The undo record comes before the change (undoing an addition that did not happen changes nothing).
  if (auto* list = storage::storage_change_records_mut(*store.backend)) {
    storage::push_write_change_record(*list, SecondaryLabelEntryRef{label}, node, created);
  }
  NodeList& members = store.secondary_labels[label];
  members.insert(members.begin() + static_cast<std::ptrdiff_t>(position), node);
  store.has_secondary_labels = true;
  open_managed_label_for_node(graph, node, label);
  storage::capture_node_label_event(*store.backend, node);
  return true;
}

// Filters the input in three steps, counting what each one drops. For nodes 4, 4, 9, 6, where 9
// has the label as its type and 6 already carries it, 9 goes first, then the second 4, then 6, and
// the result is 1 added, 3 skipped.
std::pair<std::uint64_t, std::uint64_t> add_label_to_nodes(DirGraph& graph, std::span<const NodeIndex> nodes,
                                                           InternedKey label) {
  GraphStore& store = DirGraphBuilder::store(graph);
  std::uint64_t skipped = 0;
  std::vector<NodeIndex> fresh;
  fresh.reserve(nodes.size());
  for (const NodeIndex node : nodes) {
    const auto primary = node_type_key(*store.backend, node);
    if (primary && *primary != label) {
      fresh.push_back(node);
    } else {
      ++skipped;
    }
  }
  // The duplicate removal, the set difference and the merge below all depend on this ascending
  // order.
  std::sort(fresh.begin(), fresh.end());
  const auto unique_end = std::unique(fresh.begin(), fresh.end());
  skipped += static_cast<std::uint64_t>(fresh.end() - unique_end);
  fresh.erase(unique_end, fresh.end());

  const auto existing = store.secondary_labels.find(label);
  const bool created = existing == store.secondary_labels.end();
  if (!created) {
    std::vector<NodeIndex> absent;
    absent.reserve(fresh.size());
    std::set_difference(fresh.begin(), fresh.end(), existing->second.begin(), existing->second.end(),
                        std::back_inserter(absent));
    skipped += fresh.size() - absent.size();
    fresh = std::move(absent);
  }
  // Leaving here keeps the lookup by key further down from creating an empty list for the label.
  if (fresh.empty()) return {0, skipped};

  // Each member's event is written with its label image, before the merge: the wrapper holds one pending
  // image at a time, so imaging every member first would leave all but the last one to be read after the
  // change.
  for (const NodeIndex node : fresh) {
    capture_node_labels(graph, node);
    storage::capture_node_label_event(*store.backend, node);
  }
  if (auto* list = storage::storage_change_records_mut(*store.backend)) {
    // The records read as if the nodes were added one by one: for a new label given to 3 and 8,
    // only the record of 3 says the list was created.
    bool first = true;
    for (const NodeIndex node : fresh) {
      storage::push_write_change_record(*list, SecondaryLabelEntryRef{label}, node, first && created);
      first = false;
    }
  }
  NodeList& members = store.secondary_labels[label];
  // Both runs are ascending and share no node after the set difference, so one linear pass gives a
  // sorted list without duplicates and avoids shifting the tail for each insertion.
  NodeList merged;
  merged.reserve(members.size() + fresh.size());
  std::merge(members.begin(), members.end(), fresh.begin(), fresh.end(), std::back_inserter(merged));
  members = std::move(merged);
  store.has_secondary_labels = true;
  // Checked per node because the outcome depends on each node's primary type; one node outside the
  // closure is enough to open the label.
  for (const NodeIndex node : fresh) open_managed_label_for_node(graph, node, label);
  return {fresh.size(), skipped};
}

// The managed check comes first and looks only at whether the label is declared, not at its mode,
// so it refuses even for a node that lacks the label. False means there was nothing to remove.
std::expected<bool, std::string> remove_node_label(DirGraph& graph, NodeIndex node, InternedKey label) {
  GraphStore& store = DirGraphBuilder::store(graph);
  const OntologyDeclarations& declarations = DirGraphBuilder::ontology_declarations(graph);
  if (const auto name = store.interner.try_resolve(label);
      name && declarations.managed_labels.contains(std::string(*name))) {
    return std::unexpected("label '" + std::string(*name) +
                           "' is managed by the materialized ontology; REMOVE would desynchronize it from the "
                           "declarations. Use dematerialize_ontology() to withdraw materialized labels.");
  }
  const auto primary = node_type_key(*store.backend, node);
  if (!primary) return false;
  if (*primary == label) {
    return std::unexpected(std::string(
        "Cannot remove a node's primary label via REMOVE n:Label; the primary type is immutable \u2014 recreate or "
        "migrate the node to change it."));
  }
  const auto it = store.secondary_labels.find(label);
  if (it == store.secondary_labels.end()) return false;
  NodeList& members = it->second;
  const auto at = std::lower_bound(members.begin(), members.end(), node);
  if (at == members.end() || *at != node) return false;
  // Taken before the erase, which invalidates the iterator. Removing 5 from 2, 5, 9 records
  // position 1.
  const auto position = static_cast<std::uint64_t>(at - members.begin());
  capture_node_labels(graph, node);
  if (auto* list = storage::storage_change_records_mut(*store.backend)) {
    storage::push_removal_change_record(*list, SecondaryLabelEntryRef{label}, node, position);
  }
  members.erase(at);
  // An emptied list is dropped, so the next addition of this label counts as creating it again.
  // The reference to the list is dead from here on.
  if (members.empty()) store.secondary_labels.erase(it);
  // Readers trust this flag before looking at the lists, so it may go false only once no label has
  // a list left.
  if (store.secondary_labels.empty()) store.has_secondary_labels = false;
  storage::capture_node_label_event(*store.backend, node);
  return true;
}

}  // namespace tessel::graph::dir_graph
