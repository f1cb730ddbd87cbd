#include "graph/storage/mapped/file_checksum.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "codec/crc32.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::storage::mapped {

FileChecksum bytes_checksum(std::span<const std::uint8_t> bytes) { return {bytes.size(), codec::crc32_update(0, bytes)}; }

std::expected<std::uint32_t, error::IoError> file_prefix_crc32(const std::filesystem::path& path, std::uint64_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(io_error_with_context("reading", path, error::IoError::from_errno(errno)));
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint32_t crc = 0;
  std::uint64_t done = 0;
  while (done < length) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const auto failure = n < 0 ? error::IoError::from_errno(errno)
                                 : io_error(error::IoErrorKind::UnexpectedEof,
                                            "the file ends before " + std::to_string(length) + " bytes");
      ::close(fd);
      return std::unexpected(io_error_with_context("reading", path, failure));
    }
    crc = codec::crc32_update(crc, std::span(buffer.data(), static_cast<std::size_t>(n)));
    done += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return crc;
}

}  // namespace tessel::graph::storage::mapped
