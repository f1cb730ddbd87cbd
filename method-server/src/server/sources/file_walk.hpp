#pragma once

#include <filesystem>
#include <functional>

namespace ferrule::sources {

// Visits the regular files under `root` in name order with their paths relative to it. Hidden entries are
// skipped, and so is what the `.ignore` files and, in a git work tree, the `.gitignore` files and the exclude file
// of the repository exclude, those of the root's parent directories included. Symbolic links are never followed, so the walk cannot leave the root or loop. The visitor answers
// false to stop the walk.
void walk_source_files(const std::filesystem::path& root,
                       const std::function<bool(const std::filesystem::path& absolute,
                                                const std::filesystem::path& relative)>& visit);

}  // namespace ferrule::sources
