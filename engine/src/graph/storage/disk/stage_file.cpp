/*
 * Frees or re-links a stage's file names by unlinking, which removes the name alone, so another
 * generation sharing the inode keeps its bytes.
 */
#include "graph/storage/disk/stage_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessel::graph::storage::disk {

std::expected<void, mapped::IoError> take_away_stage_name(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(mapped::io_error_with_context("writing", path, mapped::IoError::from_errno(errno)));
  }
  return {};
}

std::expected<bool, mapped::IoError> carry_mapped_file(const mapped::MappedFile& file, const std::filesystem::path& to) {
  struct stat own {};
  struct stat present {};
  // Same device and inode means the same file; lstat leaves a symbolic link at the name
  // unfollowed, so one pointing at the file is replaced.
  if (::stat(file.path().c_str(), &own) == 0 && ::lstat(to.c_str(), &present) == 0 && S_ISREG(present.st_mode) &&
      present.st_dev == own.st_dev && present.st_ino == own.st_ino) {
    return true;
  }
  // Read before the unlink, so a failure here leaves the name as it was.
  const auto length = file.size();
  if (!length) return std::unexpected(length.error());
  if (auto taken = take_away_stage_name(to); !taken) return std::unexpected(taken.error());
  return file.link_as(to, *length);
}

}  // namespace tessel::graph::storage::disk
