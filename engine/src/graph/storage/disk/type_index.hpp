#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/storage/disk/disk_type_index.hpp"
#include "graph/storage/disk/type_index_layer.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/names/type_name_map.hpp"

namespace tessel::graph::storage::disk {

// The graph's node type index: for every node type name, its node indices in the order they were added.
// Over a disk type index, changes live in three layers:
//   entries  - types described by their bucket alone (their disk entry, if any, is ignored);
//   overlay  - indices appended after a disk type's entry (only names the disk index knows);
//   removed  - disk types that are hidden unless they reappear in `entries`.
// Invariants: `entries` and `removed` never share a name; an `overlay` name is a disk name without an entry.
class TypeIndices {
 public:
  TypeIndices() = default;

  friend std::optional<TypeIndexView> type_indices_get(const TypeIndices& index, std::string_view name);
  friend bool type_indices_contains(const TypeIndices& index, std::string_view name);
  friend void type_indices_push(TypeIndices& index, std::string_view name, std::uint32_t node);
  friend TypeIndexLevel& type_indices_entry_mut(TypeIndices& index, std::string name);
  friend std::optional<TypeIndexLevel> type_indices_materialize(TypeIndices& index, std::string_view name);
  friend void type_indices_remove_id(TypeIndices& index, std::string_view name, std::uint32_t node);
  friend std::optional<std::vector<std::pair<std::size_t, std::uint32_t>>> type_indices_remove_ids(
      TypeIndices& index, std::string_view name, std::span<const std::uint32_t> nodes);
  friend void type_indices_remove_ranges(TypeIndices& index, std::string_view name,
                                         std::span<const std::pair<std::size_t, std::uint32_t>> pairs);
  friend std::optional<TypeIndexLevel> type_indices_take(TypeIndices& index, std::string_view name);
  friend std::size_t type_indices_len(const TypeIndices& index);
  friend std::vector<std::pair<std::string_view, TypeIndexView>> type_indices_entries(const TypeIndices& index);
  friend std::vector<std::string_view> type_indices_type_names(const TypeIndices& index);
  friend std::optional<std::string> type_indices_disk_base(const TypeIndices& index);
// The disk type index the layers lie over, changed since or not; null without one.
const DiskTypeIndex* type_indices_disk_index(const TypeIndices& index);
  friend const DiskTypeIndex* type_indices_disk_index(const TypeIndices& index);
  friend void type_indices_from_entries(TypeIndices& index, TypeNameMap<TypeIndexLevel> lists);
  friend TypeIndices new_two_map_record(DiskTypeIndex disk);
  friend void type_index_flatten_all(TypeIndices& index);

 private:
  // The disk range of a name when the disk index knows it and the range lies inside the mapped data.
  std::optional<std::span<const std::byte>> disk_nodes(std::string_view name) const;
  bool disk_knows(std::string_view name) const { return disk_ && disk_->contains(name); }

  TypeNameMap<TypeIndexBucket> entries_;
  TypeNameMap<TypeIndexBucket> overlay_;
  TypeNameSet removed_;
  std::shared_ptr<const DiskTypeIndex> disk_;
};

std::optional<TypeIndexView> type_indices_get(const TypeIndices& index, std::string_view name);
bool type_indices_contains(const TypeIndices& index, std::string_view name);
void type_indices_push(TypeIndices& index, std::string_view name, std::uint32_t node);
// The type's list as one solely held, changeable list; ends a removal and starts an empty list when needed.
TypeIndexLevel& type_indices_entry_mut(TypeIndices& index, std::string name);
// The disk entry followed by the overlay, as a new list; the overlay entry is taken out, so the caller stores
// the list.
std::optional<TypeIndexLevel> type_indices_materialize(TypeIndices& index, std::string_view name);
void type_indices_remove_id(TypeIndices& index, std::string_view name, std::uint32_t node);
// The (position, node index) pairs of a batch, sorted by position; none when any index cannot be located or
// is asked for twice. Removes nothing, but leaves a disk type as an `entries` type.
std::optional<std::vector<std::pair<std::size_t, std::uint32_t>>> type_indices_remove_ids(
    TypeIndices& index, std::string_view name, std::span<const std::uint32_t> nodes);
// Removes the positions `type_indices_remove_ids` returned for the unchanged list.
void type_indices_remove_ranges(TypeIndices& index, std::string_view name,
                                std::span<const std::pair<std::size_t, std::uint32_t>> pairs);
std::optional<TypeIndexLevel> type_indices_take(TypeIndices& index, std::string_view name);
std::size_t type_indices_len(const TypeIndices& index);
std::vector<std::pair<std::string_view, TypeIndexView>> type_indices_entries(const TypeIndices& index);
std::vector<std::string_view> type_indices_type_names(const TypeIndices& index);
// The disk file's path while the file still describes the index exactly (nothing changed since it opened).
std::optional<std::string> type_indices_disk_base(const TypeIndices& index);
// The disk type index the layers lie over, changed since or not; null without one.
const DiskTypeIndex* type_indices_disk_index(const TypeIndices& index);
void type_indices_from_entries(TypeIndices& index, TypeNameMap<TypeIndexLevel> lists);
TypeIndices new_two_map_record(DiskTypeIndex disk);
void type_index_flatten_all(TypeIndices& index);

}  // namespace tessel::graph::storage::disk
