#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "parsers/shared/directory_walk.hpp"

namespace vantrel::ingest {

// Whether the walk of a source tree prunes a directory of this name: hidden directories (a leading ".") and the
// dependency caches, virtual environments and build output named below. Exact and case-sensitive; the empty
// name is not pruned.
bool should_skip_dir(std::string_view name);

// The pruning walk of a source tree: a DirectoryWalk that neither yields nor enters a directory below the root
// whose name is valid UTF-8 and for which should_skip_dir holds. The root itself is always walked.
DirectoryWalk source_walk(std::filesystem::path root);

}  // namespace vantrel::ingest
