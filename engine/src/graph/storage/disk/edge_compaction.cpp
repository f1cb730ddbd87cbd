#include "graph/storage/disk/edge_compaction.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "graph/storage/disk/array_file_writes.hpp"
#include "graph/storage/disk/csr_build.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/writer_lock.hpp"

namespace tessel::graph::storage::disk {
namespace {

IoError compaction_io_error(std::string_view action, const std::filesystem::path& path, const IoError& inner) {
  return mapped::io_error_with_context(action, path, inner);
}

// The node side of `topology` for a build beside it: the base slots mapped again (or copied where they
// cannot be), and the overlays copied, so every node slot reads as in `topology`.
std::expected<DiskTopology, IoError> compaction_node_side(const DiskTopology& topology) {
  DiskTopology copy;
  auto slots = topology.node_slots.try_clone("node slots");
  if (!slots) return std::unexpected(slots.error());
  copy.node_slots = std::move(*slots);
  copy.appended_nodes = topology.appended_nodes;
  copy.changed_node_slots = topology.changed_node_slots;
  copy.free_node_slots = topology.free_node_slots;
  copy.node_count = topology.node_count;
  copy.sealed_nodes_bound = topology.sealed_nodes_bound;
  return copy;
}

// Gives every kept edge its new number and appends its endpoints to the pending table.
std::expected<EdgeRenumbering, IoError> compaction_renumber_into(const DiskTopology& topology, MmapOrVec<EdgeEndpoints>& pending) {
  EdgeRenumbering renumbering;
  const std::uint64_t slots = topology.edge_slot_count();
  const std::uint64_t nodes = topology.node_slot_count();
  renumbering.new_slot.assign(slots, kNoIndex);
  for (std::uint64_t edge = 0; edge < slots; ++edge) {
    const EdgeEndpoints ends = topology.endpoints(static_cast<std::uint32_t>(edge));
    if (ends.source == kNoIndex || ends.source >= nodes || ends.target >= nodes) continue;
    if (auto pushed = append_to_array(pending, ends); !pushed) return std::unexpected(pushed.error());
    renumbering.new_slot[edge] = renumbering.kept++;
  }
  return renumbering;
}

}  // namespace

std::uint64_t overflow_edge_count(const DiskTopology& topology) {
  std::uint64_t count = 0;
  for (const auto& [node, entries] : topology.overflow_out) count += entries.size();
  return count;
}

std::expected<CompactedTopology, IoError> disk_topology_compact_edges(const DiskTopology& topology,
                                                                      const std::filesystem::path& working_dir) {
  auto copy = compaction_node_side(topology);
  if (!copy) return std::unexpected(copy.error());
  CompactedTopology out{std::move(*copy), {}, {}};
  // A directory of its own per compaction: a graph may map the arrays of an earlier one in the same
  // working directory, and a build renames its files over any of the same name.
  const auto build_root = working_dir / ("_compact_" + std::to_string(next_private_name_number()));
  std::error_code code;
  if (!std::filesystem::create_directory(build_root, code)) {
    return std::unexpected(compaction_io_error("creating", build_root,
                                   IoError::from_errno(code ? code.value() : static_cast<int>(std::errc::file_exists))));
  }
  out.data_dir = build_root / "seg_000";

  const auto pending_path = working_dir / kCompactPendingFile;
  if (auto removed = remove_file_if_exists(pending_path); !removed) {
    return std::unexpected(compaction_io_error("removing", pending_path, removed.error()));
  }
  auto pending = create_array_file<EdgeEndpoints>(pending_path, topology.edge_slot_count());
  if (!pending) return std::unexpected(pending.error());
  auto renumbered = compaction_renumber_into(topology, *pending);
  if (!renumbered) {
    (void)remove_file_if_exists(pending_path);
    return std::unexpected(renumbered.error());
  }
  out.renumbering = std::move(*renumbered);
  out.topology.pending_edges = std::move(*pending);
  // Every edge added since the arrays were built is live (a removal takes it out of the overflow lists), so
  // a compaction has at least one edge to build from.
  auto built = out.renumbering.kept == 0
                   ? std::expected<std::optional<CsrBuildResult>, IoError>(std::unexpected(mapped::io_error(
                         IoErrorKind::Other, "internal error: no live edge to build the compacted arrays from")))
                   : disk_csr_build(out.topology, out.data_dir, csr_build_options_from_env(out.renumbering.kept));
  // The build let go of the table when it succeeded; released here in every case before its file goes.
  out.topology.pending_edges = {};
  if (auto removed = remove_file_if_exists(pending_path); !removed) {
    return std::unexpected(compaction_io_error("removing", pending_path, removed.error()));
  }
  if (!built) return std::unexpected(built.error());
  return out;
}

void disk_topology_install_compacted(DiskTopology& topology, DiskTopology&& compacted) noexcept {
  topology.node_slots = std::move(compacted.node_slots);
  topology.out_offsets = std::move(compacted.out_offsets);
  topology.out_edges = std::move(compacted.out_edges);
  topology.in_offsets = std::move(compacted.in_offsets);
  topology.in_edges = std::move(compacted.in_edges);
  topology.edge_endpoints = std::move(compacted.edge_endpoints);
  topology.pending_edges = {};
  // The node slots now hold every node change; the numbering of edges starts again from the new arrays.
  topology.appended_nodes.clear();
  topology.changed_node_slots.clear();
  topology.appended_edges.clear();
  topology.free_edge_slots.clear();
  topology.removed_edges.clear();
  topology.overflow_out.clear();
  topology.overflow_in.clear();
  topology.edge_count = compacted.edge_count;
  topology.next_edge_idx = compacted.next_edge_idx;
  topology.csr_sorted_by_type = compacted.csr_sorted_by_type;
  topology.has_tombstones = compacted.has_tombstones;
  topology.base_is_segments = false;
  topology.base_as_saved = false;
}

}  // namespace tessel::graph::storage::disk
