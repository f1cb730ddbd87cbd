#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Source files named by a graph are outside input: a node's `file_path` may say anything. They are read only
// from beneath a source root.
namespace tessel::graph::explore {

// Larger files are not read: an excerpt needs a handful of lines, and the whole file is held in memory.
inline constexpr std::uintmax_t kMaxSourceFileBytes = std::uintmax_t{64} << 20;

// The text of the regular file at `stored` (a relative path without "." or ".." steps) beneath the first root
// that holds it, or none. A path that is absolute, climbs with "..", resolves through a link to a place outside
// the root, names anything but a regular file, exceeds the size ceiling or is not valid UTF-8 is never read.
std::optional<std::string> read_confined_source(std::string_view stored, std::span<const std::filesystem::path> roots);

}  // namespace tessel::graph::explore
