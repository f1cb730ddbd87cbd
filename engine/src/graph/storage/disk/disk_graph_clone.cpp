#include "graph/storage/disk/disk_graph_clone.hpp"

#include <mutex>

namespace tessel::graph::storage::disk {

std::expected<DiskGraphCopy, IoError> disk_graph_try_clone(const DiskTopology& topology,
                                                           const DiskGenerationBinding& binding,
                                                           const DiskWriteState& write_state) {
  // Held for the whole copy: an acquisition through the source's slot waits until the copy has the
  // ownership flag it read.
  std::lock_guard guard(write_state.writer_lock_slot->mutex);
  DiskGraphCopy copy;
  auto& target = copy.topology;
  auto clone_into = [](auto& into, const auto& from, std::string_view label) -> std::expected<void, IoError> {
    auto cloned = from.try_clone(label);
    if (!cloned) return std::unexpected(cloned.error());
    into = std::move(*cloned);
    return {};
  };
  for (auto cloned : {clone_into(target.node_slots, topology.node_slots, "node slots"),
                      clone_into(target.out_offsets, topology.out_offsets, "out offsets"),
                      clone_into(target.out_edges, topology.out_edges, "out edges"),
                      clone_into(target.in_offsets, topology.in_offsets, "in offsets"),
                      clone_into(target.in_edges, topology.in_edges, "in edges"),
                      clone_into(target.edge_endpoints, topology.edge_endpoints, "edge endpoints")}) {
    if (!cloned) return std::unexpected(cloned.error());
  }
  // A copy of a pending table is always in memory, so the copy never appends to the source's file.
  const auto pending = topology.pending_edges.as_span();
  target.pending_edges =
      MmapOrVec<EdgeEndpoints>::from_heap(mapped::FilledArray<EdgeEndpoints>(pending.begin(), pending.end()));
  target.appended_nodes = topology.appended_nodes;
  target.free_node_slots = topology.free_node_slots;
  target.appended_edges = topology.appended_edges;
  target.free_edge_slots = topology.free_edge_slots;
  target.changed_node_slots = topology.changed_node_slots;
  target.removed_edges = topology.removed_edges;
  target.overflow_out = topology.overflow_out;
  target.overflow_in = topology.overflow_in;
  target.segments = topology.segments;
  target.node_count = topology.node_count;
  target.edge_count = topology.edge_count;
  target.next_edge_idx = topology.next_edge_idx;
  target.sealed_nodes_bound = topology.sealed_nodes_bound;
  target.csr_sorted_by_type = topology.csr_sorted_by_type;
  target.has_tombstones = topology.has_tombstones;
  target.base_is_segments = topology.base_is_segments;
  target.base_as_saved = topology.base_as_saved;

  copy.binding = binding;  // the generation pin is shared: it stays pinned until both graphs are gone

  auto& state = copy.write_state;
  state.root = write_state.root;
  state.writer_lock_slot->ownership_ended = write_state.writer_lock_slot->ownership_ended;
  // The copy may map files of the source's working directory, so it keeps that directory alive as one it
  // no longer writes into.
  state.retired_working_dirs = write_state.retired_working_dirs;
  if (write_state.working_dir) state.retired_working_dirs.push_back(write_state.working_dir);
  state.fork_root = write_state.fork_root;
  return copy;
}

}  // namespace tessel::graph::storage::disk
