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

// Whether `path`, refused by resolve_source_dir, names nothing that exists at a place inside the roots (a missing
// directory rather than one outside them).
bool names_missing_directory(const std::string& path, const std::vector<std::string>& roots);

// An entry inside a source root: the root's canonical path and the entry's path below it (empty for the root
// itself). At resolution `below` held no ".." and no symbolic link; a reader opens it from the root component by
// component (read_regular_file_below) so that a link swapped in since cannot move it elsewhere.
struct SourceEntry {
  std::filesystem::path root;
  std::filesystem::path below;

  std::filesystem::path path() const { return below.empty() ? root : root / below; }
};

// The entry `path` names, canonical and inside a root: joined to each root in turn (the first root under which it
// exists wins, and it must stay inside that very root), else taken as it stands when that lands inside some root.
// The entry may be of any type; whether it can be read is the reader's test.
std::optional<SourceEntry> resolve_source_path(const std::string& path, const std::vector<std::string>& roots);

}  // namespace ferrule::sources
