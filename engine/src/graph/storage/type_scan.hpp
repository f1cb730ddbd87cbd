#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/storage/scan/type_scan_cursor.hpp"

namespace tessel::graph::storage {

namespace disk {
class TypeIndices;
}  // namespace disk

// Scans of the graph's nodes by type over its node type index, the same whichever storage holds the nodes
// and whether a type's list lies in a file, in memory or in both. What a scan returns borrows from the index
// and is valid until its next change.
//
// A type the index knows may still have no list to read (its stored range lies outside the file): it counts
// as known, but it is scanned as a type without nodes.

// The type's nodes in the index's order; none when the index holds no list for the type.
std::optional<TypeScanCursor> scan_type(const disk::TypeIndices& index, std::string_view type);
// The type's nodes as one list in the index's order; none when the index holds no list for the type.
std::optional<std::vector<std::uint32_t>> type_nodes(const disk::TypeIndices& index, std::string_view type);
// The number of the type's nodes; 0 when the index holds no list for the type.
std::size_t type_node_count(const disk::TypeIndices& index, std::string_view type);
bool type_is_known(const disk::TypeIndices& index, std::string_view type);
std::vector<std::string_view> known_type_names(const disk::TypeIndices& index);
// Every type with a list, with a scan of its nodes.
std::vector<std::pair<std::string_view, TypeScanCursor>> type_scans(const disk::TypeIndices& index);
// Every type with a list, with the number of its nodes.
std::vector<std::pair<std::string_view, std::size_t>> type_node_counts(const disk::TypeIndices& index);
// The type's nodes as lists read in place that, walked in turn, ascend strictly in node order; none when the
// index cannot vouch for that order, and the caller copies and sorts. No list for a type without nodes.
std::optional<std::vector<std::span<const std::uint32_t>>> ascending_type_runs(const disk::TypeIndices& index,
                                                                                 std::string_view type);

}  // namespace tessel::graph::storage
