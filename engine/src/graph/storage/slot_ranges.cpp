#include "graph/storage/slot_ranges.hpp"

#include "graph/storage/backend.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

// A mapped graph's slots are an in-memory graph's too (`GraphBackend::memory_graph`).
std::optional<SlotRanges> SlotRanges::of(const GraphBackend& backend, std::size_t range_slots) noexcept {
  const MemoryGraph* memory = backend.memory_graph();
  if (memory == nullptr) return std::nullopt;
  return SlotRanges(memory->graph, range_slots);
}

}  // namespace tessel::graph::storage
