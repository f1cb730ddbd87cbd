/*
 * Names and parses the storage modes, words the refusals and converts a backend between its memory
 * and mapped forms. A conversion runs its refusals first, then flattens a fork, obtains a graph
 * that no other holder shares, moves the slots out of it and assigns a newly built backend over
 * the old one. Both directions go through `take_slots`, since a mapped graph keeps its slots in a
 * MemoryGraph as well.
 */
#include "graph/storage/storage_mode.hpp"

#include <memory>
#include <utility>

#include "error/internal_fault.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/mapped_graph.hpp"

namespace tessel::graph::storage {

std::string_view storage_mode_name(StorageMode mode) noexcept {
  switch (mode) {
    case StorageMode::Default:
      return "memory";
    case StorageMode::Mapped:
      return "mapped";
    case StorageMode::Disk:
      break;
  }
  return "disk";
}

std::expected<StorageMode, std::string> parse_storage_mode(std::string_view name) {
  if (name == "memory" || name == "default") return StorageMode::Default;
  if (name == "mapped") return StorageMode::Mapped;
  if (name == "disk") return StorageMode::Disk;
  return std::unexpected("Unknown storage mode '" + std::string(name) + "'. Expected 'memory', 'mapped', or 'disk'.");
}

std::string disk_directory_conversion_refusal(StorageMode requested) {
  return "this graph is a disk-mode directory, which cannot be converted to '" +
         std::string(storage_mode_name(requested)) +
         "': the directory *is* the graph (CSR + mmap), not a payload a portable backend could adopt. Open a `.tsl` "
         "file rather than a disk-graph directory, or export the data and rebuild it in the mode you want.";
}

std::string in_place_disk_conversion_refusal(StorageMode current) {
  return "a '" + std::string(storage_mode_name(current)) +
         "' graph cannot be converted to disk mode in place: a disk graph is a directory, not a file, and nothing "
         "converts one into the other. Create the directory graph directly (storage mode 'disk' on a new "
         "directory) and load the data into it.";
}

StorageMode backend_storage_mode(const GraphBackend& backend) noexcept {
  switch (backend.kind()) {
    case BackendKind::Mapped:
      return StorageMode::Mapped;
    case BackendKind::Disk:
      return StorageMode::Disk;
    default:
      return StorageMode::Default;
  }
}

namespace {

// The slots, mirror, column stores and journal of `from`, moved out, leaving it with no slots, no vacant
// slot and so a mirror in step.
MemoryGraph take_slots(MemoryGraph& from) {
  MemoryGraph taken;
  taken.graph = std::move(from.graph);
  // Exchanged rather than moved, so that the source is left with a newly constructed mirror whose
  // state is known before `synced` is set on it.
  taken.slot_mirror = std::exchange(from.slot_mirror, SlotMirror{});
  from.slot_mirror.synced = true;
  taken.column_stores = std::move(from.column_stores);
  // A moved-from optional stays engaged, so a plain move would leave the source still holding a
  // journal; the exchange empties it.
  taken.change_records = std::exchange(from.change_records, std::nullopt);
  return taken;
}

// The graph behind `handle` for taking its slots: a graph another holder shares is copied first, so that
// holder keeps its view.
template <typename Graph>
std::shared_ptr<Graph> unique_graph(std::shared_ptr<Graph>& handle) {
  // The handle is emptied before the count is read, as it would otherwise count as a holder itself
  // and force a copy every time. With one other holder the count is 2 and the graph is copied;
  // with none it is 1 and the graph is used as it is. The handle is null afterwards, so the caller
  // must assign a new backend.
  std::shared_ptr<Graph> own = std::move(handle);
  if (own.use_count() > 1) own = std::make_shared<Graph>(*own);
  return own;
}

}  // namespace

std::expected<void, std::string> storage_convert_mode(GraphBackend& backend, StorageMode requested) {
  const StorageMode current = backend_storage_mode(backend);
  if (current == StorageMode::Disk) {
    if (requested == StorageMode::Disk) return {};
    return std::unexpected(disk_directory_conversion_refusal(requested));
  }
  if (requested == current) return {};
  if (requested == StorageMode::Disk) return std::unexpected(in_place_disk_conversion_refusal(current));
  // Tested after the equal-mode return, so a recorded graph asked for the mode it already has
  // still succeeds.
  if (backend.recording() != nullptr) {
    return std::unexpected("cannot switch storage mode to '" + std::string(storage_mode_name(requested)) +
                           "' on a graph with write-ahead logging already attached. Open the graph in the mode you "
                           "want, then enable durability.");
  }
  // A fork counts as Default, so it gets this far only when Mapped is requested, and that branch
  // needs a plain memory handle.
  flatten_fork(backend);
  if (requested == StorageMode::Mapped) {
    std::shared_ptr<MemoryGraph>* memory = backend.memory_handle();
    if (memory == nullptr) error::raise_internal_fault("flatten_fork collapsed the overlay above");
    const std::shared_ptr<MemoryGraph> own = unique_graph(*memory);
    backend = GraphBackend(mapped_graph_from_memory(take_slots(*own)));
    return {};
  }
  // Only mapped to memory is left here: equal modes have returned and disk was refused on either
  // side.
  std::shared_ptr<MappedGraph>* mapped = backend.mapped_handle();
  if (mapped == nullptr) error::raise_internal_fault("refused above: a disk or recording backend");
  const std::shared_ptr<MappedGraph> own = unique_graph(*mapped);
  backend = GraphBackend(std::make_shared<MemoryGraph>(take_slots(own->slots)));
  return {};
}

}  // namespace tessel::graph::storage
