#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest {

// `relative` resolved against `directory` ("/"-separated, no leading "/"): "." and empty segments skipped,
// ".." removing one directory. None when ".." climbs above the top or nothing is left.
std::optional<std::string> join_relative(std::string_view directory, std::string_view relative);

// The directory part of a "/"-separated path: everything before its last "/", "" without one.
std::string_view directory_of(std::string_view path);

}  // namespace vantrel::ingest
