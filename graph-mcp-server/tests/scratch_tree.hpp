#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

// Small trees of files written for one test, under a fresh directory of the system's temporary directory.
namespace tessel::mcp::testing {

// A new, empty, canonical directory named after `stem`.
inline std::filesystem::path make_scratch_dir(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  return std::filesystem::canonical(::mkdtemp(pattern.data()));
}

// Writes `content` to `path`, creating the folders above it.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A test suite sharing one scratch tree, removed when the suite ends. A suite's SetUpTestSuite calls `create`.
class ScratchTreeSuite : public ::testing::Test {
 protected:
  static void create(const std::string& stem) { scratch_ = new std::filesystem::path(make_scratch_dir(stem)); }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(*scratch_, ignored);
    delete scratch_;
    scratch_ = nullptr;
  }
  static void write(const std::string& relative, const std::string& content) { write_file(*scratch_ / relative, content); }

  static inline std::filesystem::path* scratch_ = nullptr;
};

}  // namespace tessel::mcp::testing
