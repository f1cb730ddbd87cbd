/*
 * Answers questions about persisted property index bundles by asking the backend for its disk
 * graph and reading that graph's binding, write state, freshness tracker or topology. Without a
 * disk graph the queries give nullopt or false, while preparing a directory raises an internal
 * fault. Only that preparation takes the graph for writing.
 */
#include "graph/storage/persisted_index_home.hpp"

#include "error/internal_fault.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::storage {

std::optional<std::filesystem::path> storage_generation_directory(const GraphBackend& backend) {
  const DiskGraph* disk = backend.disk();
  if (disk == nullptr || disk->binding.data_dir.empty()) return std::nullopt;
  // The generation directory is the parent of the bound data directory, so an empty binding has to
  // be turned away first.
  return disk->binding.data_dir.parent_path();
}

std::optional<std::filesystem::path> storage_working_directory(const GraphBackend& backend) {
  const DiskGraph* disk = backend.disk();
  if (disk == nullptr || !disk->write_state.working_dir) return std::nullopt;
  return disk->write_state.working_dir->path();
}

std::expected<std::filesystem::path, error::IoError> storage_prepare_index_directory(GraphBackend& backend) {
  DiskGraph* disk = backend.disk_for_write();
  if (disk == nullptr) error::raise_internal_fault("index bundles written to a storage that keeps none");
  // Must succeed before the next line dereferences `working_dir`, which is unset until a write has
  // been prepared.
  if (auto prepared = disk::disk_prepare_write(disk->write_state); !prepared) return std::unexpected(prepared.error());
  return disk->write_state.working_dir->path();
}

std::optional<std::uint64_t> storage_index_changes(const GraphBackend& backend) noexcept {
  const DiskGraph* disk = backend.disk();
  // nullopt keeps "no tracker" apart from a tracker whose count is 0.
  if (disk == nullptr) return std::nullopt;
  return disk->index_freshness.changes();
}

bool storage_typed_index_is_fresh(const GraphBackend& backend, InternedKey node_type, InternedKey property,
                                  std::uint64_t since) noexcept {
  const DiskGraph* disk = backend.disk();
  return disk != nullptr && disk->index_freshness.typed_index_is_fresh(node_type.value, property.value, since);
}

bool storage_global_index_is_fresh(const GraphBackend& backend, InternedKey property, std::uint64_t since) noexcept {
  const DiskGraph* disk = backend.disk();
  return disk != nullptr && disk->index_freshness.global_index_is_fresh(property.value, since);
}

bool storage_bundle_names_live_nodes(const GraphBackend& backend, const disk::DiskPropertyIndex& bundle,
                                     std::optional<InternedKey> node_type) {
  const DiskGraph* disk = backend.disk();
  if (disk == nullptr) return false;
  const std::uint64_t slots = disk->topology.node_slot_count();
  // Stops at the first entry that does not match; a bundle without entries passes.
  for (std::uint64_t i = 0; i < bundle.entry_count(); ++i) {
    const std::uint32_t node = bundle.node_at(i);
    // The bound is checked before the slot is read: with 10 slots, an entry naming node 10 is
    // refused here.
    if (node >= slots) return false;
    const disk::NodeSlot slot = disk->topology.node_slot(node);
    if (!slot.live() || (node_type && slot.node_type != node_type->value)) return false;
  }
  return true;
}

}  // namespace tessel::graph::storage
