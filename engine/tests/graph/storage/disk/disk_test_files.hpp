#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <expected>

#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk::test_files {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  tessel::testing::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::string read_text(const std::filesystem::path& path) {
  const auto bytes = tessel::testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

// The graph directory of an empty graph, with a completion record standing for the container's, as a
// creation seeds its first generation.
inline std::expected<void, std::string> seed_empty_graph(const std::filesystem::path& stage) {
  if (auto written = write_topology(DiskTopology{}, stage); !written) return std::unexpected(written.error().message);
  write_text(stage / kCompletionFileName, "{}");
  return {};
}

}  // namespace tessel::graph::storage::disk::test_files
