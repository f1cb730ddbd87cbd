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

// Whether a node's records are read in place from memory every thread shares, so a pass over many nodes may
// split them among threads: an in-memory or mapped graph. A fork resolves each read through its overlay and a
// disk graph through its pinned arena, one record at a time.
bool storage_records_shared_in_place(const GraphBackend& backend) noexcept;

// Whether the graph's directory is its store (a disk graph): it saves by publishing a new generation in that
// directory, never into a portable file or another place, keeps its persisted indexes there and commits
// whole generations rather than single writes.
bool storage_directory_is_store(const GraphBackend& backend) noexcept;

// Whether the storage keeps files open that the graph owns (a mapped graph's column files, a disk graph's
// directory): such a graph is freed by its holder so its files are closed and its working files removed, and
// it cannot take in another graph's records the way a graph held in memory alone does.
bool storage_holds_files(const GraphBackend& backend) noexcept;

// Whether the change capture wrapping the storage keeps before-images of what a write changes (labels
// included), so a writer gathers what an image holds only when this says so.
bool storage_keeps_before_images(const GraphBackend& backend) noexcept;

// Whether the writes are kept in a change journal (an in-memory, mapped or forked graph that keeps one), so
// that a statement's changes can be taken back.
bool storage_journals_changes(const GraphBackend& backend) noexcept;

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
