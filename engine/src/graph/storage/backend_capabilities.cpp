/*
 * Answers come from the backend's kind, or from which storage pointer it hands out, and nothing is
 * cached between calls. Most are constant-time tests; the slot bounds are the exception, walking
 * the live nodes and edges of any graph that is not on disk.
 */
#include "graph/storage/backend_capabilities.hpp"

#include <algorithm>

#include "graph/storage/backend.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/fork_overlay.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/node_key_hash_home.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {

bool storage_reads_in_parallel(const GraphBackend& backend) noexcept { return backend.kind() != BackendKind::Disk; }

bool storage_records_resident(const GraphBackend& backend) noexcept { return backend.kind() != BackendKind::Disk; }

bool storage_columns_mapped(const GraphBackend& backend) noexcept { return backend.kind() == BackendKind::Mapped; }

// A mapped graph also hands out a memory graph, so it answers true; a fork does not, although it
// passes the kind test for parallel reads.
bool storage_records_shared_in_place(const GraphBackend& backend) noexcept { return backend.memory_graph() != nullptr; }

bool storage_directory_is_store(const GraphBackend& backend) noexcept { return backend.kind() == BackendKind::Disk; }

bool storage_holds_files(const GraphBackend& backend) noexcept {
  const BackendKind kind = backend.kind();
  return kind == BackendKind::Mapped || kind == BackendKind::Disk;
}

bool storage_keeps_before_images(const GraphBackend& backend) noexcept {
  // The wrapper itself is needed here, as the choice to keep images is its own and not the wrapped
  // storage's; without a wrapper the answer is false.
  const RecordingBackend* recording = backend.recording();
  return recording != nullptr && recording->enrich_images;
}

bool storage_journals_changes(const GraphBackend& backend) noexcept {
  // A fork's own list decides alone: a fork without one answers false and its base is not asked.
  if (const ForkOverlay* fork = backend.fork()) return fork->change_records.has_value();
  const MemoryGraph* memory = backend.memory_graph();
  return memory != nullptr && memory->change_records.has_value();
}

bool storage_recounts_peer_arrays(const GraphBackend& backend) noexcept { return backend.kind() == BackendKind::Disk; }

const MemorySlots* storage_memory_slots(const GraphBackend& backend) noexcept {
  // The kind is tested, not just the pointer, because a mapped graph has a memory graph too and
  // must get null here.
  if (backend.kind() != BackendKind::Memory) return nullptr;
  const MemoryGraph* memory = backend.memory_graph();
  return memory != nullptr ? &memory->graph : nullptr;
}

std::optional<NodeKeyHashHome> storage_node_key_hash_home(const GraphBackend& backend) noexcept {
  const MemoryGraph* memory = backend.memory_graph();
  if (memory == nullptr) return std::nullopt;
  // Both pointers lead into the backend's memory graph, so the result must not outlive it. Mapped
  // graphs get one as well; forks and disk graphs get none.
  return NodeKeyHashHome{&memory->graph, &memory->node_key_hashes};
}

// Live nodes 0, 2 and 5 give a node bound of 6, and a graph with no live nodes gives 0. Vacant
// slots after the last live one are not counted off disk, so the bound can be lower than the slot
// array's length.
std::pair<std::uint64_t, std::uint64_t> storage_slot_bounds(const GraphBackend& backend) {
  if (const DiskGraph* disk = backend.disk()) return {disk->topology.node_slot_count(), disk->topology.edge_slot_count()};
  std::uint64_t nodes = 0;
  auto live = storage_node_indices(backend);
  while (const auto node = storage_node_indices_next(live)) nodes = std::max<std::uint64_t>(nodes, *node + 1);
  std::uint64_t edges = 0;
  auto references = storage_edge_references(backend);
  while (const auto edge = references.next()) edges = std::max<std::uint64_t>(edges, std::uint64_t{edge->index} + 1);
  return {nodes, edges};
}

}  // namespace tessel::graph::storage
