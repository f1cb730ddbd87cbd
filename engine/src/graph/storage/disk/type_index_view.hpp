#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graph/storage/disk/disk_type_index.hpp"
#include "graph/storage/disk/type_index_layer.hpp"
#include "graph/storage/scan/type_scan_cursor.hpp"

namespace tessel::graph::storage::disk {

// The node indices of one type as a lookup hands them out. It borrows from the TypeIndices (and from the
// mapped disk file) and is valid until the next change of the index.
struct TypeIndexView {
  enum class Kind : std::uint8_t { Single, Disk, Levels, DiskWithOverlay };

  Kind kind = Kind::Levels;
  // Single: the one level of the bucket.
  std::span<const std::uint32_t> single;
  // Disk and DiskWithOverlay: the type's range of 4-byte little-endian node indices.
  std::span<const std::byte> disk;
  // Levels: the bucket's levels; DiskWithOverlay: the overlay bucket's levels.
  std::span<const TypeIndexLevelRef> levels;
  // Single and Levels: the bucket viewed; DiskWithOverlay: the overlay bucket. It knows whether its indices
  // are strictly ascending.
  const TypeIndexBucket* bucket = nullptr;
};

// A disk range's node indices read in place as numbers (the platform is little-endian, as the file is);
// none when the range is not aligned for them.
std::optional<std::span<const std::uint32_t>> disk_range_words(std::span<const std::byte> range) noexcept;

std::size_t type_indices_view_len(const TypeIndexView& view) noexcept;
// Walks a view's node indices in order: Single in list order, the disk numbers, then the levels in turn.
TypeScanCursor type_indices_view_iter(const TypeIndexView& view) noexcept;
std::vector<std::uint32_t> type_indices_view_to_vec(const TypeIndexView& view);

}  // namespace tessel::graph::storage::disk
