#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace ferrule::sources {

// The entries of one directory in name order; an unreadable directory has none.
std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& directory);

// Visits the regular files under `root` in name order with their paths relative to it. Hidden entries are
// skipped, and so is what the `.ignore` files along the way, and the `.gitignore` files of a git work tree,
// exclude. Symbolic links are never followed, so the walk cannot leave the root or loop. The visitor answers
// false to stop the walk.
void walk_source_files(const std::filesystem::path& root,
                       const std::function<bool(const std::filesystem::path& absolute,
                                                const std::filesystem::path& relative)>& visit);

}  // namespace ferrule::sources
