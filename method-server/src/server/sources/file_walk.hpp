#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace ferrule::sources {

// Visits the regular files under `root` in name order with their paths relative to it. Hidden entries and what
// the `.gitignore` files along the way exclude are skipped, and symbolic links are never followed, so the walk
// cannot leave the root or loop. The visitor answers false to stop the walk.
// The entries of one directory in name order; an unreadable directory has none.
std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& directory);

void walk_source_files(const std::filesystem::path& root,
                       const std::function<bool(const std::filesystem::path& absolute,
                                                const std::filesystem::path& relative)>& visit);

}  // namespace ferrule::sources
