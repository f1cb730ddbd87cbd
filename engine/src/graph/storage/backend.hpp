#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

// The graphs of the other storage variants. Each is built by its own layer; until a layer is part of the
// engine nothing can construct a backend of its kind.
class ForkOverlay;
class MappedGraph;
class DiskGraph;
class RecordingBackend;

enum class BackendKind : std::uint8_t { Memory = 0, Forked = 1, Mapped = 2, Disk = 3, Recording = 4 };

std::string_view backend_kind_name(BackendKind kind) noexcept;

// Where a graph container keeps its nodes and edges: one of five storage variants behind one set of
// operations (the storage_* functions). Callers never look inside a variant; the operation picks the
// variant's behaviour. The backend takes no lock: reads may run on many threads, writes need it exclusively.
class GraphBackend {
 public:
  // A new, empty in-memory graph.
  GraphBackend();
  explicit GraphBackend(std::shared_ptr<MemoryGraph> graph) noexcept : variant_(std::move(graph)) {}

  BackendKind kind() const noexcept { return static_cast<BackendKind>(variant_.index()); }

  // The in-memory graph, or null on any other variant.
  const MemoryGraph* memory_graph() const noexcept;
  // The in-memory graph made unique for writing: a graph shared with other holders is copied first, so
  // their view stays unchanged. Null on any other variant.
  MemoryGraph* memory_graph_for_write();
  // Whether the in-memory graph is shared with another holder (a copy of the container or a snapshot).
  bool memory_graph_shared() const noexcept;

 private:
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
