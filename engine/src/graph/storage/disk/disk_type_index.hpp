#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/names/type_name_map.hpp"
#include "graph/storage/scan/stored_node_index.hpp"

namespace tessel::graph::storage::mapped {
class MappedFile;
}

namespace tessel::graph::storage::disk {

// The read-only node type index of a disk-mode directory: one byte range of the mapped file per node type,
// holding the type's node indices as unsigned 32-bit little-endian numbers, strictly ascending. Opening and
// validating the file (which checks that order) belongs to the disk layer; this is the directory and data it
// hands over.
class DiskTypeIndex {
 public:
  struct DirectoryEntry {
    std::string name;
    std::uint64_t count = 0;
    std::uint64_t offset = 0;
  };

  // `owner` keeps the mapping behind `data` alive for as long as the index lives; `file`, when given, is the
  // opened file that mapping is of, which a save may give the next generation unchanged.
  DiskTypeIndex(std::string path, std::shared_ptr<const void> owner, std::span<const std::byte> data,
                std::vector<DirectoryEntry> directory, std::shared_ptr<const mapped::MappedFile> file = nullptr);

  const std::string& path() const noexcept { return path_; }
  bool contains(std::string_view name) const noexcept { return positions_.contains(name); }
  const DirectoryEntry* find(std::string_view name) const noexcept;
  // The entries in the directory's own order.
  const std::vector<DirectoryEntry>& directory() const noexcept { return directory_; }
  std::span<const std::byte> data() const noexcept { return data_; }
  const mapped::MappedFile* file() const noexcept { return file_.get(); }

 private:
  std::string path_;
  std::shared_ptr<const void> owner_;
  std::span<const std::byte> data_;
  std::vector<DirectoryEntry> directory_;
  std::shared_ptr<const mapped::MappedFile> file_;
  TypeNameMap<std::size_t> positions_;
};

// The type's byte range inside the mapped data (empty for a count of 0); none when the name is unknown or
// when offset + 4 x count overflows or lies beyond the data.
std::optional<std::span<const std::byte>> disk_type_index_nodes(const DiskTypeIndex& index, std::string_view name);

}  // namespace tessel::graph::storage::disk
