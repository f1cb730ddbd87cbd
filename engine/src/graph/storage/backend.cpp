/*
 * Finds the storage beneath any recording wrappers and hands out its graph for reading or writing.
 * Read paths return pointers without copying; write paths replace a handle by a copy of its own
 * when its use count is above one, working from the outer wrapper down. The numbers given to
 * std::get_if are positions in the variant and match the BackendKind values, which kind() relies
 * on, so the two orders must change together.
 */
#include "graph/storage/backend.hpp"

#include <string>

#include "error/internal_fault.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/mapped_graph.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::storage {

std::string_view backend_kind_name(BackendKind kind) noexcept {
  switch (kind) {
    case BackendKind::Memory:
      return "memory";
    case BackendKind::Forked:
      return "forked";
    case BackendKind::Mapped:
      return "mapped";
    case BackendKind::Disk:
      return "disk";
    case BackendKind::Recording:
      return "recording";
  }
  return "unknown";
}

GraphBackend::GraphBackend() : variant_(std::make_shared<MemoryGraph>()) {
  // An empty graph has no vacant slot, so its mirror starts in step.
  std::get<0>(variant_)->slot_mirror.synced = true;
}

const GraphBackend& GraphBackend::storage_under_wrappers() const noexcept {
  const GraphBackend* layer = this;
  while (const RecordingBackend* recording = layer->recording()) layer = &recording->wrapped;
  return *layer;
}

// Outer wrappers come first: the next layer is a member of the wrapper above it, so that wrapper
// must belong to this holder alone before anything inside it is replaced.
GraphBackend& GraphBackend::innermost_for_write() {
  GraphBackend* layer = this;
  while (RecordingBackend* recording = layer->recording_for_write()) layer = &recording->wrapped;
  return *layer;
}

const RecordingBackend* GraphBackend::recording() const noexcept {
  const auto* recording = std::get_if<4>(&variant_);
  return recording != nullptr ? recording->get() : nullptr;
}

RecordingBackend* GraphBackend::recording_for_write() {
  auto* recording = std::get_if<4>(&variant_);
  if (recording == nullptr) return nullptr;
  if (recording->use_count() > 1) *recording = std::make_shared<RecordingBackend>((*recording)->copy_for_writer());
  return recording->get();
}

const MemoryGraph* GraphBackend::memory_graph() const noexcept {
  const GraphBackend& storage = innermost();
  // The address lies inside the MappedGraph, so it is good only as long as that object lives.
  if (const auto* mapped = std::get_if<2>(&storage.variant_)) return &(*mapped)->slots;
  const auto* graph = std::get_if<0>(&storage.variant_);
  return graph != nullptr ? graph->get() : nullptr;
}

const MappedGraph* GraphBackend::mapped() const noexcept {
  const auto* mapped = std::get_if<2>(&innermost().variant_);
  return mapped != nullptr ? mapped->get() : nullptr;
}

DiskGraph* GraphBackend::disk_for_write() {
  // Checked through the read path, so a recorded in-memory graph gives null here without its
  // shared wrappers being copied. It also lets the std::get_if result below be used without a null
  // test.
  if (innermost().kind() != BackendKind::Disk) return nullptr;
  auto* disk = std::get_if<3>(&innermost_for_write().variant_);
  if (disk->use_count() > 1) *disk = std::make_shared<DiskGraph>((*disk)->copy_for_writer());
  return disk->get();
}

MemoryGraph* GraphBackend::memory_graph_for_write() {
  // Must come before the lookups below, which match no fork and would end in null. The read-only
  // memory_graph() does give null for a fork.
  if (innermost().kind() == BackendKind::Forked) flatten_fork(*this);
  GraphBackend& storage = innermost_for_write();
  if (auto* mapped = std::get_if<2>(&storage.variant_)) {
    // Copying precedes the clearing, so the caches are emptied on this holder's own object and not
    // on the one others still hold.
    if (mapped->use_count() > 1) *mapped = std::make_shared<MappedGraph>(**mapped);
    clear_graph_cache_map(**mapped);
    clear_graph_read_caches(**mapped);
    return &(*mapped)->slots;
  }
  auto* graph = std::get_if<0>(&storage.variant_);
  if (graph == nullptr) return nullptr;
  if (graph->use_count() > 1) *graph = std::make_shared<MemoryGraph>(**graph);
  return graph->get();
}

bool GraphBackend::memory_graph_shared() const noexcept {
  const GraphBackend* layer = this;
  while (const auto* recording = std::get_if<4>(&layer->variant_)) {
    // A shared wrapper is enough: when two holders share a wrapper and only that wrapper holds the
    // graph, the graph's own count is 1, yet both holders see it.
    if (recording->use_count() > 1) return true;
    layer = &(*recording)->wrapped;
  }
  if (const auto* mapped = std::get_if<2>(&layer->variant_)) return mapped->use_count() > 1;
  const auto* graph = std::get_if<0>(&layer->variant_);
  // A fork or a disk graph gives false here, whatever its own count.
  return graph != nullptr && graph->use_count() > 1;
}

void backend_variant_missing(BackendKind kind) {
  error::raise_internal_fault("the " + std::string(backend_kind_name(kind)) +
                              " storage backend is not part of this engine");
}

const MemoryGraph& memory_graph_or_fault(const GraphBackend& backend) {
  const MemoryGraph* graph = backend.memory_graph();
  // kind() looks under the wrappers, so the fault names the storage: a recorded disk graph is
  // reported as "disk".
  if (graph == nullptr) backend_variant_missing(backend.kind());
  return *graph;
}

MemoryGraph& memory_graph_for_write_or_fault(GraphBackend& backend) {
  MemoryGraph* graph = backend.memory_graph_for_write();
  if (graph == nullptr) backend_variant_missing(backend.kind());
  return *graph;
}

}  // namespace tessel::graph::storage
