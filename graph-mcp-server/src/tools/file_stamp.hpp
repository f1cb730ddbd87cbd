#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

// What identifies the bytes behind a graph path, so that a change by another process is noticed.
namespace tessel::mcp::tools {

// A re-read or a refused save happens when any part differs.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  std::chrono::system_clock::time_point modified;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;

  // A plain file's own stamp, a disk graph directory's through its CURRENT file; a missing path is an error.
  static std::expected<FileStamp, std::string> of(const std::filesystem::path& path);
};

// The stamp of a path that may not exist yet: none for a missing path, so that two reads of a path that is
// still missing compare equal.
using StampRead = std::optional<FileStamp>;
std::expected<StampRead, std::string> read_stamp(const std::filesystem::path& path);

}  // namespace tessel::mcp::tools
