#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "graph/storage/backend.hpp"

namespace tessel::graph::storage {

// Where a graph keeps its nodes and edges: in memory, in memory with its column stores in memory-mapped
// column files, or as a disk-mode directory.
enum class StorageMode : std::uint8_t { Default, Mapped, Disk };

// "memory", "mapped" or "disk": the name every message uses.
std::string_view storage_mode_name(StorageMode mode) noexcept;

// "memory" and "default" name the in-memory mode; names are compared exactly, untrimmed. Any other name:
// "Unknown storage mode '<name>'. Expected 'memory', 'mapped', or 'disk'.".
std::expected<StorageMode, std::string> parse_storage_mode(std::string_view name);

// The mode of the storage under any recording wrappers (a fork is in memory).
StorageMode backend_storage_mode(const GraphBackend& backend) noexcept;

// The refusal of a disk-mode directory asked to become `requested`, and that of a graph in `current` asked
// to become a disk-mode one in place.
std::string disk_directory_conversion_refusal(StorageMode requested);
std::string in_place_disk_conversion_refusal(StorageMode current);

// Moves the graph between the in-memory and the mapped forms: the slots and the slot mirror are moved as
// they are (after a copy when another holder shares them) and the column stores are carried over, so every
// node and edge index stays valid. A fork is flattened first when it becomes mapped; asked to stay in
// memory, it stays a fork. Refusals, tested in this order, leave the graph untouched: a disk-mode graph
// asked for another mode, a graph asked to become a disk-mode one in place, and a graph whose changes are
// being recorded (write-ahead logging) asked for the other in-memory form.
std::expected<void, std::string> storage_convert_mode(GraphBackend& backend, StorageMode requested);

}  // namespace tessel::graph::storage
