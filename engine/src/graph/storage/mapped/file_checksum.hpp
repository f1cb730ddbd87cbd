#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "error/io_error.hpp"

namespace tessel::graph::storage::mapped {

// The CRC-32 of the first `length` bytes of the regular file at `path` (a link is not followed), read
// through a descriptor in pieces; a file shorter than `length` is an error.
std::expected<std::uint32_t, error::IoError> file_prefix_crc32(const std::filesystem::path& path, std::uint64_t length);

}  // namespace tessel::graph::storage::mapped
