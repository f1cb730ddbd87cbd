#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "error/io_error.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

class GraphBackend;
namespace disk {
class DiskPropertyIndex;
}  // namespace disk

// Where a graph whose directory is its store (`storage_directory_is_store`) keeps the bundles of its
// persisted property indexes, and what its writes since a bundle was written have made stale. Every other
// storage keeps no persisted index: it has no directory, no change is counted against one and no bundle
// describes it. Each looks through any recording wrappers.

// The directory of the generation the graph reads; none before it has one.
std::optional<std::filesystem::path> storage_generation_directory(const GraphBackend& backend);
// The directory a writer's bundles go to until the next generation is published; none before the first
// write prepared it.
std::optional<std::filesystem::path> storage_working_directory(const GraphBackend& backend);
// Takes the root's writer lock and makes the working directory (each once) on the storage made unique for
// writing, and answers that directory. An acquire error leaves the storage as it was. Only for a storage
// whose directory is its store: asked of any other, it is a fault of the caller.
std::expected<std::filesystem::path, error::IoError> storage_prepare_index_directory(GraphBackend& backend);

// How many changes the writes have marked so far: a bundle written now is fresh against this count.
std::optional<std::uint64_t> storage_index_changes(const GraphBackend& backend) noexcept;
// Whether a bundle of the node type's property written when the count stood at `since` still describes
// the nodes (see `disk::IndexFreshnessTracker`); a global bundle reads the property on nodes of every type.
bool storage_typed_index_is_fresh(const GraphBackend& backend, InternedKey node_type, InternedKey property,
                                  std::uint64_t since) noexcept;
bool storage_global_index_is_fresh(const GraphBackend& backend, InternedKey property, std::uint64_t since) noexcept;

// Whether every entry of the bundle names a live node slot (of the node type, when given): a bundle of
// another graph, or of nodes since removed, is not served. Answered from the slots, making no record.
bool storage_bundle_names_live_nodes(const GraphBackend& backend, const disk::DiskPropertyIndex& bundle,
                                     std::optional<InternedKey> node_type = std::nullopt);

}  // namespace tessel::graph::storage
