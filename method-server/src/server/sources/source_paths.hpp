#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ferrule::sources {

// Resolves `path` ("." for the root itself) against the first source root and answers the canonical directory
// when it lies inside one of the roots. Canonical forms are compared, so neither ".." nor a symbolic link that
// points elsewhere gets out.
std::optional<std::filesystem::path> resolve_source_dir(const std::string& path, const std::vector<std::string>& roots);

// The file `path` names: relative paths are tried against each root in turn, absolute ones must lie inside a root.
std::optional<std::filesystem::path> resolve_source_file(const std::string& path, const std::vector<std::string>& roots);

}  // namespace ferrule::sources
