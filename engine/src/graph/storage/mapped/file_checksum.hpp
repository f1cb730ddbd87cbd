#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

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

// The CRC-32 of the first `length` bytes of the regular file at `path` (a link is not followed), read
// through a descriptor in pieces; a file shorter than `length` is an error.
std::expected<std::uint32_t, error::IoError> file_prefix_crc32(const std::filesystem::path& path, std::uint64_t length);

}  // namespace tessel::graph::storage::mapped
