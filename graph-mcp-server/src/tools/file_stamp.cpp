/*
 * Reads the size, inode and modification time of a path with stat, so that two stamps can be
 * compared to notice a change.
 */
#include "tools/file_stamp.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tessel::mcp::tools {

namespace {

std::chrono::system_clock::time_point modified_time(const struct stat& info) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

}  // namespace

std::expected<StampRead, std::string> read_stamp(const std::filesystem::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a missing path gives the empty stamp; other failures, such as a denied parent
    // directory, are errors.
    if (errno == ENOENT) return StampRead{};
    return std::unexpected(std::strerror(errno));
  }
  // For a directory, info is overwritten with the stat of CURRENT; without that file the result is
  // an error, not an empty stamp.
  if (S_ISDIR(info.st_mode) && ::stat((path / "CURRENT").c_str(), &info) != 0) {
    return std::unexpected(std::strerror(errno));
  }
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.modified = modified_time(info);
  return stamp;
}

std::expected<FileStamp, std::string> FileStamp::of(const std::filesystem::path& path) {
  auto stamp = read_stamp(path);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  // read_stamp's empty result becomes an error here.
  if (!*stamp) return std::unexpected(std::strerror(ENOENT));
  return **stamp;
}

}  // namespace tessel::mcp::tools
