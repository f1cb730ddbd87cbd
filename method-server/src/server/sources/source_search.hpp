#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/sources/source_text.hpp"

namespace ferrule::sources {

struct GrepOptions {
  std::optional<std::uint64_t> max_results;  // the search stops once this many matching lines were written
  std::optional<std::string> glob;           // gitignore syntax: a name at any depth, or a path with "/"; "!" excludes
  std::uint64_t context = 0;                 // lines before and after each match
  bool case_insensitive = false;
};

// Searches every file under the roots line by line, one output line per matching or context line
// ("path:N:text" or "path-N-text"), or the text that says there are none; a search that cannot run (no roots, a
// pattern or glob that does not compile) is an error text.
SourceText grep_source_roots(const std::vector<std::string>& roots, const std::string& pattern,
                              const GrepOptions& options);

}  // namespace ferrule::sources
