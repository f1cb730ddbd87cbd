#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "graph/storage/disk/generation_layout.hpp"
#include "support/disk_mode_graph.hpp"

namespace tessel::testing {

// A graph saved as a disk root and dropped: what is opened from `root` comes from its files alone, and the
// files of its live generation are in `generation`.
struct SavedDiskRoot {
  DiskModeGraph disk;
  std::filesystem::path root;
  std::filesystem::path generation;
};

inline SavedDiskRoot saved_disk_root(const graph::dir_graph::DirGraph& graph) {
  SavedDiskRoot saved{reopened_disk_mode_graph(graph), {}, {}};
  saved.root = saved.disk.dir->path() / "graph";
  saved.disk.graph.reset();
  const auto current = graph::storage::disk::read_current_generation(saved.root);
  if (!current) throw std::runtime_error(current.error().message);
  saved.generation = current->directory;
  return saved;
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file by a new one, never writing through a link a published generation may share.
inline void replace_file_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tessel::testing
