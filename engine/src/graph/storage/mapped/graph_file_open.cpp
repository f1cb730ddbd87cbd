/*
 * Opens a path without blocking, checks through the descriptor what was opened, and only then
 * clears the non-blocking flag. Checking the descriptor rather than the name means the answer
 * concerns the very object returned. Each failure after the open closes the descriptor first.
 */
#include "graph/storage/mapped/graph_file_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessel::graph::storage::mapped {

std::expected<int, IoError> open_graph_file(const std::filesystem::path& path, int flags) {
  if (path_has_nul(path)) return std::unexpected(nul_path_error());
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(error::IoError::from_errno(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Kept aside because the close may change errno.
    const int failure = errno;
    ::close(fd);
    return std::unexpected(error::IoError::from_errno(failure));
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::unexpected(io_error(IoErrorKind::InvalidInput, "not a regular file"));
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int failure = errno;
    ::close(fd);
    return std::unexpected(error::IoError::from_errno(failure));
  }
  return fd;
}

}  // namespace tessel::graph::storage::mapped
