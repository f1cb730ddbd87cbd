#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::storage {

// The graphs of the storage variants, each built by its own layer; a unit that reads inside one includes its
// header (`memory_graph.hpp` for the in-memory graph, its journal and slots).
struct MemoryGraph;
class ForkOverlay;
struct MappedGraph;
class DiskGraph;
class RecordingBackend;

enum class BackendKind : std::uint8_t { Memory = 0, Forked = 1, Mapped = 2, Disk = 3, Recording = 4 };

std::string_view backend_kind_name(BackendKind kind) noexcept;

// Where a graph container keeps its nodes and edges: one of five storage variants behind one set of
// operations (the storage_* functions). Callers never look inside a variant; the operation picks the
// variant's behaviour. A `Recording` wraps another backend (wrappers may nest): every read and every
// question about the storage kind or the in-memory graph is answered by the storage under all wrappers.
// The backend takes no lock: reads may run on many threads, writes need it exclusively.
class GraphBackend {
 public:
  // A new, empty in-memory graph.
  GraphBackend();
  explicit GraphBackend(std::shared_ptr<MemoryGraph> graph) noexcept : variant_(std::move(graph)) {}
  explicit GraphBackend(std::shared_ptr<RecordingBackend> recording) noexcept : variant_(std::move(recording)) {}
  explicit GraphBackend(std::shared_ptr<ForkOverlay> fork) noexcept : variant_(std::move(fork)) {}
  explicit GraphBackend(std::shared_ptr<DiskGraph> disk) noexcept : variant_(std::move(disk)) {}
  explicit GraphBackend(std::shared_ptr<MappedGraph> mapped) noexcept : variant_(std::move(mapped)) {}

  // The kind of the storage under any recording wrappers.
  BackendKind kind() const noexcept { return static_cast<BackendKind>(innermost().variant_.index()); }

  // The recording wrapper of this backend's own layer, or null when this layer is not one.
  const RecordingBackend* recording() const noexcept;
  // The same, made unique for writing: a wrapper shared with another holder is replaced by the wrapper a
  // writer gets (`RecordingBackend::copy_for_writer`), so the other holder keeps its log.
  RecordingBackend* recording_for_write();

  // The in-memory graph under any recording wrappers (a mapped graph's slots, column stores and journal are
  // one too), or null on any other variant.
  const MemoryGraph* memory_graph() const noexcept;
  // The in-memory graph made unique for writing: a graph (or a wrapper above it) shared with other holders
  // is copied first, so their view stays unchanged; the wrappers stay in place. A fork is folded into an
  // in-memory graph first, for writers that work on the graph itself. A mapped graph is copied whole when
  // shared and its own caches are emptied, since the caller is about to change what they were built from.
  // Null on any other variant.
  MemoryGraph* memory_graph_for_write();
  // The mapped graph under any recording wrappers, or null on any other variant.
  const MappedGraph* mapped() const noexcept;
  // The fork under any recording wrappers, or null on any other variant. This, `disk()` and `innermost()`
  // are always inlined: each node or edge read asks them first, and a unit that inlines much else (the
  // node records' handles) otherwise leaves them as calls on that road.
  [[gnu::always_inline]] const ForkOverlay* fork() const noexcept {
    const auto* fork = std::get_if<1>(&innermost().variant_);
    return fork != nullptr ? fork->get() : nullptr;
  }
  // The disk graph under any recording wrappers, or null on any other variant.
  [[gnu::always_inline]] const DiskGraph* disk() const noexcept {
    const auto* disk = std::get_if<3>(&innermost().variant_);
    return disk != nullptr ? disk->get() : nullptr;
  }
  // The same made unique for writing: a disk graph shared with another holder is copied first
  // (`DiskGraph::copy_for_writer`); the wrappers stay in place. Null on any other variant.
  DiskGraph* disk_for_write();
  // The storage under any recording wrappers; wrappers shared with another holder are made unique on the
  // way, so that replacing the storage leaves the other holder's view alone.
  GraphBackend& innermost_for_write();
  // Asked on every read that picks a variant's behaviour: a backend without a wrapper answers inline.
  [[gnu::always_inline]] const GraphBackend& innermost() const noexcept {
    return variant_.index() == static_cast<std::size_t>(BackendKind::Recording) ? storage_under_wrappers() : *this;
  }
  // This layer's own handles, or null when the layer is of another variant.
  std::shared_ptr<ForkOverlay>* fork_handle() noexcept { return std::get_if<1>(&variant_); }
  std::shared_ptr<MemoryGraph>* memory_handle() noexcept { return std::get_if<0>(&variant_); }
  std::shared_ptr<MappedGraph>* mapped_handle() noexcept { return std::get_if<2>(&variant_); }

  // Whether the in-memory graph, or a wrapper above it, is shared with another holder (a copy of the
  // container or a snapshot).
  bool memory_graph_shared() const noexcept;

 private:
  // The storage under this layer's recording wrappers, walked from a layer that is one.
  const GraphBackend& storage_under_wrappers() const noexcept;

  std::variant<std::shared_ptr<MemoryGraph>, std::shared_ptr<ForkOverlay>, std::shared_ptr<MappedGraph>,
               std::shared_ptr<DiskGraph>, std::shared_ptr<RecordingBackend>>
      variant_;
};

// An operation reached a variant whose layer is not part of this engine. Unreachable while nothing can
// construct such a backend; a fault of the program if it ever happens.
[[noreturn]] void backend_variant_missing(BackendKind kind);

// The in-memory graph of the backend, or the fault above for a variant whose layer is missing.
const MemoryGraph& memory_graph_or_fault(const GraphBackend& backend);
MemoryGraph& memory_graph_for_write_or_fault(GraphBackend& backend);

}  // namespace tessel::graph::storage
