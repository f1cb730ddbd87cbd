#pragma once

#include <filesystem>

namespace ferrule::support {

// True when `path` is `root` or lies below it, comparing whole components (so /srv/a-b is not inside /srv/a).
// Both must already be canonical: the comparison is lexical, and a ".." or a symbolic link left in either would
// let a path escape the root it seems to be under.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace ferrule::support
