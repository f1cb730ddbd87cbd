/*
 * Journals where each deleted node stood in the node lists, so that a rollback can reinsert it.
 * Type lists with located positions are written straight from those; other lists are copied as
 * snapshots first and turned into records in one final pass. Unique keys are journalled directly,
 * since they have no list order to restore.
 */
#include "graph/dir_graph/node_deletion_records.hpp"

#include <algorithm>
#include <utility>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

using storage::IndexEntryRef;

// A list named by its full identity, copied before anything is edited.
struct Snapshot {
  IndexEntryRef entry;
  NodeList nodes;
};

// Spares copying index lists that lose no node.
bool holds_deleted(const NodeList& nodes, const hashing::FlatHashSet<NodeIndex>& deleted) {
  return std::any_of(nodes.begin(), nodes.end(), [&](NodeIndex node) { return deleted.contains(node); });
}

}  // namespace

void push_deletion_rollback_records(const DirGraph& graph, const hashing::FlatHashSet<NodeIndex>& deleted,
                                    const std::set<std::string, std::less<>>& affected_types,
                                    const LocatedPositions& located, storage::ChangeRecordList& list) {
  for (const auto& [type, positions] : located) {
    // Walked backwards because positions arrive ascending: for positions 2 and 5 the record for 5
    // is written first, so undoing last first reinserts at 2 and then at 5.
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
      storage::push_removal_change_record(list, storage::TypeIndexEntryRef{type}, at->second, at->first);
    }
  }

  std::vector<Snapshot> snapshots;
  for (const std::string& type : affected_types) {
    // A located type already has its records; a snapshot as well would journal each removal twice.
    if (!located.contains(type)) {
      if (auto view = storage::disk::type_indices_get(graph_type_indices(graph), type)) {
        snapshots.push_back({storage::TypeIndexEntryRef{type}, storage::disk::type_indices_view_to_vec(*view)});
      }
    }
    for (const auto& [key, index] : DirGraphBuilder::indexes(graph).property_indices) {
      if (key.node_type != type) continue;
      index.for_each_entry([&](const datatypes::Value& value, const NodeList& nodes) {
        if (holds_deleted(nodes, deleted)) snapshots.push_back({storage::EqualityEntryRef{value, type, key.property}, nodes});
      });
    }
    for (const auto& [key, index] : DirGraphBuilder::indexes(graph).range_indices) {
      if (key.node_type != type) continue;
      // Unbounded at both ends, so every value in the index is visited.
      for (const auto& [value, nodes] : index.range(RangeBound::unbounded(), RangeBound::unbounded())) {
        if (holds_deleted(*nodes, deleted)) snapshots.push_back({storage::RangeEntryRef{*value, type, key.property}, *nodes});
      }
    }
    for (const auto& [key, index] : DirGraphBuilder::indexes(graph).composite_indices) {
      if (key.node_type != type) continue;
      index.for_each_entry([&](const ValueList& values, const NodeList& nodes) {
        if (holds_deleted(nodes, deleted)) {
          snapshots.push_back({storage::CompositeEntryRef{type, key.properties, values}, nodes});
        }
      });
    }
  }
  // A unique key belongs to one node: its removal is undone by handing the key back, whatever the order.
  for (const auto& [key, index] : DirGraphBuilder::indexes(graph).unique_indices) {
    if (!affected_types.contains(key.node_type)) continue;
    for (const auto& [values, node] : index) {
      if (deleted.contains(node)) {
        storage::push_removal_change_record(list, storage::UniqueEntryRef{key.node_type, key.properties, values}, node, 0);
      }
    }
  }
  // Label lists are not tied to a node type, so they are copied outside the type loop and without
  // a check for deleted members; the final pass ignores lists that hold none.
  if (graph_has_secondary_labels(graph)) {
    for (const auto& [label, members] : graph_secondary_labels(graph)) {
      snapshots.push_back({storage::SecondaryLabelEntryRef{label}, members});
    }
  }

  for (const Snapshot& snapshot : snapshots) {
    // Counting from the size down to 1 keeps the unsigned counter from wrapping, and position - 1
    // is the real index. For [7, 8, 9] losing 7 and 9, the records are 9 at 2, then 7 at 0; undone
    // in reverse, [8] becomes [7, 8] and then [7, 8, 9].
    for (std::size_t position = snapshot.nodes.size(); position > 0; --position) {
      const NodeIndex node = snapshot.nodes[position - 1];
      if (deleted.contains(node)) storage::push_removal_change_record(list, snapshot.entry, node, position - 1);
    }
  }
}

}  // namespace tessel::graph::dir_graph
