#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

// Reading one file of a generation whose name anything may stand under.
namespace tessel::graph::io {

// A compressed sidecar near this size was not written by this program; its content is bounded again by the
// decompression limit.
inline constexpr std::uint64_t kSidecarFileLimit = std::uint64_t{16} << 30;

// The whole file, opened without following a link and without blocking on a pipe; anything but a regular
// file is refused before a byte is read ("it is a symbolic link, not a regular file", "it is not a regular
// file"), and so is a file above `kSidecarFileLimit` bytes.
std::expected<std::string, std::string> read_sidecar_file(const std::filesystem::path& path);

}  // namespace tessel::graph::io
