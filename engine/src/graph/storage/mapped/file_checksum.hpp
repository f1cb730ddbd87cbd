#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "error/io_error.hpp"

namespace tessel::graph::storage::mapped {

// What a record keeps of a file to find it changed: the length of the bytes it covers and their CRC-32.
struct FileChecksum {
  std::uint64_t len = 0;
  std::uint32_t crc32 = 0;
  bool operator==(const FileChecksum&) const = default;
};

// The checksum of bytes as they lie in memory (a mapped or an about to be written array).
FileChecksum bytes_checksum(std::span<const std::uint8_t> bytes);

// The checksums of several byte runs (the arrays of an open), in the order given. Each run is cut into
// pieces of `piece_bytes`; once the runs hold more than two pieces' bytes, the pieces are spread over up to
// `threads` threads started for the call, the caller's own among them, and each run's CRC is joined from
// those of its pieces in order, so the answer is the one a single pass gives.
std::vector<FileChecksum> bytes_checksums(std::span<const std::span<const std::uint8_t>> runs, unsigned threads,
                                          std::size_t piece_bytes = std::size_t{8} << 20);

// The CRC-32 of the first `length` bytes of the regular file at `path` (a link is not followed), read
// through a descriptor in pieces; a file shorter than `length` is an error.
std::expected<std::uint32_t, error::IoError> file_prefix_crc32(const std::filesystem::path& path, std::uint64_t length);

}  // namespace tessel::graph::storage::mapped
