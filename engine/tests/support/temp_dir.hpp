/*
 * Gives file-based tests a private scratch directory, plus helpers that move whole files in and
 * out as raw bytes. The directory lasts as long as its object, so paths taken from it must not be
 * used afterwards.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessel::testing {

// A fresh directory under the system temporary directory, removed with everything in it when the
// test ends.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter separates objects within
    // one process.
    path_ = std::filesystem::temp_directory_path() /
            ("tessel_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Process ids are reused, so a killed run may have left this name behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // A copy would remove the same directory twice, the first time under its other owner.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    // The error-code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty bytes, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tessel::testing
