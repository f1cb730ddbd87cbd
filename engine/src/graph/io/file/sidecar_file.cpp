/*
 * Reads one whole file through a single descriptor, so that the file whose type is checked is also
 * the one whose bytes are returned.
 */
#include "graph/io/file/sidecar_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "error/io_error.hpp"
#include "graph/storage/disk/generation_layout.hpp"

namespace tessel::graph::io {

std::expected<std::string, std::string> read_sidecar_file(const std::filesystem::path& path) {
  // O_NOFOLLOW makes a link as the last path component fail with ELOOP. O_NONBLOCK lets a pipe
  // without a writer open at once, to be refused by the type check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(std::string("it is a symbolic link, not a regular file"));
    return std::unexpected(error::IoError::from_errno(errno).message);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("it is not a regular file"));
  }
  auto bytes = storage::disk::read_bounded_descriptor(
      fd, kSidecarFileLimit, "the file is larger than " + std::to_string(kSidecarFileLimit) + " bytes");
  ::close(fd);
  if (!bytes) return std::unexpected(std::move(bytes.error().message));
  return std::move(*bytes);
}

}  // namespace tessel::graph::io
