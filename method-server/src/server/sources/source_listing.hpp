#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "server/sources/source_text.hpp"

namespace ferrule::sources {

struct ListOptions {
  std::optional<std::string> glob;  // a file-name pattern: `*`, `?` and regular-expression character classes
  std::uint64_t depth = 1;          // levels listed; 0 counts as 1
  bool dirs_only = false;
};

// The indented listing of `directory`, directories marked with "/", paths shown relative to `base` (the first
// root as configured). Unlike the search it hides nothing: it shows what the directory holds. A directory that is
// gone or is no directory is an error text.
SourceText list_source_tree(const std::filesystem::path& directory, const std::filesystem::path& base,
                             const ListOptions& options);

// The anchored regular expression of a listing glob: "*" any run, "?" one character, the other metacharacters
// of a regular expression escaped except brackets and braces (so classes work and a brace list does not compile).
std::string glob_to_regex(std::string_view glob);

}  // namespace ferrule::sources
