#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace tessel::graph::storage {

class GraphBackend;
class MemorySlots;

// What the storage under a backend offers the code above it. That code asks these instead of testing the
// storage's kind or reaching into a variant, so a storage variant states its answers here and nowhere else.
// Each looks through any recording wrappers.

// Whether a statement's reads may be spread over many threads: a disk graph reads its records through its own
// pinned arena and serves one thread.
bool storage_reads_in_parallel(const GraphBackend& backend) noexcept;

// Whether every node record stays in process memory while the graph is held, so that compiled scans, column
// filters and indexes built on the heap may rely on reading records in place. A disk graph keeps its records
// in pages read on demand: a pass there reads each row once per question, and a heap-resident index over it
// is the memory cliff that storage exists to avoid.
bool storage_records_resident(const GraphBackend& backend) noexcept;

// Whether the node property columns are backed by memory-mapped column files (the mapped storage).
bool storage_columns_mapped(const GraphBackend& backend) noexcept;

// Whether `storage_peer_counts` counts its array afresh on every call instead of keeping it (a disk graph): a
// site that asks for many anchors then holds the array it was given.
bool storage_recounts_peer_arrays(const GraphBackend& backend) noexcept;

// The node and edge slots of an in-memory graph that is neither mapped nor a fork, for a pass that walks every
// slot; null on every other storage.
const MemorySlots* storage_memory_slots(const GraphBackend& backend) noexcept;

// The node and relationship slot counts below which every node and relationship lies, vacant ones included:
// a disk graph's topology counts; elsewhere one past the highest live node and relationship index.
std::pair<std::uint64_t, std::uint64_t> storage_slot_bounds(const GraphBackend& backend);

}  // namespace tessel::graph::storage
