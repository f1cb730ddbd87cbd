#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The container's part of a save: its completion record beside the graph's files.
inline std::expected<void, std::string> write_completion_record(const std::filesystem::path& stage) {
  write_text(stage / kCompletionFileName, "{}");
  return {};
}

// Every truncation of a file's bytes (`truncated` true), then every single-bit flip, with a description.
inline void for_each_damage(const std::vector<std::uint8_t>& good,
                            const std::function<void(const std::vector<std::uint8_t>& bytes, bool truncated,
                                                     const std::string& what)>& visit) {
  for (std::size_t length = 0; length < good.size(); ++length) {
    visit({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)}, true, "truncated to " + std::to_string(length));
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      auto bytes = good;
      bytes[at] ^= static_cast<std::uint8_t>(1u << bit);
      visit(bytes, false, "flip of bit " + std::to_string(bit) + " at " + std::to_string(at));
    }
  }
}

}  // namespace tessel::graph::storage::disk::test_files
