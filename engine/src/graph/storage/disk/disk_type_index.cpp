/*
 * Finds a node type by name and hands out the bytes holding its node indices. The constructor maps
 * each name to a position in the directory, find() answers through that map, and
 * disk_type_index_nodes() checks the entry's bounds before cutting its range from the data.
 */
#include "graph/storage/disk/disk_type_index.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

#include <limits>
#include <utility>

namespace tessel::graph::storage::disk {

DiskTypeIndex::DiskTypeIndex(std::string path, std::shared_ptr<const void> owner, std::span<const std::byte> data,
                             std::vector<DirectoryEntry> directory, std::shared_ptr<const mapped::MappedFile> file)
    : path_(std::move(path)),
      owner_(std::move(owner)),
      data_(data),
      directory_(std::move(directory)),
      file_(std::move(file)) {
  positions_.reserve(directory_.size());
  for (std::size_t i = 0; i < directory_.size(); ++i) positions_.emplace(directory_[i].name, i);
}

const DiskTypeIndex::DirectoryEntry* DiskTypeIndex::find(std::string_view name) const noexcept {
  auto it = positions_.find(name);
  return it == positions_.end() ? nullptr : &directory_[it->second];
}

std::optional<std::span<const std::byte>> disk_type_index_nodes(const DiskTypeIndex& index, std::string_view name) {
  const auto* entry = index.find(name);
  if (entry == nullptr) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Tested before multiplying, as the offset is before adding: unsigned results would wrap, and a
  // huge entry could then pass the size check. A count of 3 at offset 8 takes 12 bytes, so the
  // data must hold at least 20.
  if (entry->count > kMax / 4) return std::nullopt;
  const std::uint64_t length = entry->count * 4;
  if (entry->offset > kMax - length) return std::nullopt;
  if (entry->offset + length > index.data().size()) return std::nullopt;
  if (length == 0) return std::span<const std::byte>();
  return index.data().subspan(entry->offset, length);
}

}  // namespace tessel::graph::storage::disk
