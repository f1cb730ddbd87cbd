#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::ingest {

// The whole file as bytes, or nothing when it cannot be opened or read (a directory fails its first read).
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace vantrel::ingest
