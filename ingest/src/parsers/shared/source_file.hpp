#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest {

// The whole file, or nothing when it cannot be opened or read or is not a regular file (a directory, a pipe).
std::optional<std::string> read_source_file(const std::filesystem::path& path);

// Lines of a text: its "\n" characters, plus one for a last line without one.
std::uint32_t line_count(std::string_view text);

}  // namespace vantrel::ingest
