/*
 * Computes lengths and CRC-32 values for bytes in memory and for the front of a file on disk. In
 * memory, several runs are cut into one flat list of pieces, the pieces are checksummed
 * independently, and a final sequential pass joins them back into one result per run. The file
 * reader instead carries a single CRC through a loop of bounded reads.
 */
#include "graph/storage/mapped/file_checksum.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "codec/crc32.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::storage::mapped {

FileChecksum bytes_checksum(std::span<const std::uint8_t> bytes) { return {bytes.size(), codec::crc32_update(0, bytes)}; }

std::vector<FileChecksum> bytes_checksums(std::span<const std::span<const std::uint8_t>> runs, unsigned threads,
                                          std::size_t piece_bytes) {
  // A piece size of 0 would keep the cutting loop below from advancing, so it is raised to 1.
  piece_bytes = std::max<std::size_t>(piece_bytes, 1);
  struct Piece {
    std::size_t run = 0;
    std::span<const std::uint8_t> bytes;
    std::uint32_t crc = 0;
  };
  std::vector<Piece> pieces;
  std::size_t total = 0;
  for (std::size_t run = 0; run < runs.size(); ++run) {
    total += runs[run].size();
    // With 8 MiB pieces a 20 MiB run gives pieces of 8, 8 and 4 MiB. An empty run gives none and
    // keeps the default CRC of 0.
    for (std::size_t at = 0; at < runs[run].size(); at += piece_bytes) {
      pieces.push_back({run, runs[run].subspan(at, std::min(piece_bytes, runs[run].size() - at)), 0});
    }
  }
  // Runs that fit in two pieces are not worth the threads' start.
  const unsigned width = total > 2 * piece_bytes ? std::max(threads, 1u) : 1u;
  // The list no longer grows here and each index writes only its own piece's CRC, so the workers
  // need no lock.
  parallel::for_each_index_parallel(pieces.size(), width, [&](std::size_t i) {
    pieces[i].crc = codec::crc32_update(0, pieces[i].bytes);
  });
  std::vector<FileChecksum> out(runs.size());
  for (std::size_t run = 0; run < runs.size(); ++run) out[run].len = runs[run].size();
  // Pieces lie run by run, each run's in order: the first starts its CRC, every later one is joined on.
  std::vector<bool> started(runs.size(), false);
  for (const Piece& piece : pieces) {
    auto& crc = out[piece.run].crc32;
    crc = started[piece.run] ? codec::crc32_join(crc, piece.crc, piece.bytes.size()) : piece.crc;
    started[piece.run] = true;
  }
  return out;
}

std::expected<std::uint32_t, error::IoError> file_prefix_crc32(const std::filesystem::path& path, std::uint64_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(io_error_with_context("reading", path, error::IoError::from_errno(errno)));
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint32_t crc = 0;
  std::uint64_t done = 0;
  // A read may return fewer bytes than asked; the next one resumes at the offset reached. A length
  // of 0 reads nothing and yields 0.
  while (done < length) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error is built before the close, which may overwrite errno.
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
