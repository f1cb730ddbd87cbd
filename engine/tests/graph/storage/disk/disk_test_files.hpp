#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk::test_files {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  tessel::testing::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::string read_text(const std::filesystem::path& path) {
  const auto bytes = tessel::testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace tessel::graph::storage::disk::test_files
