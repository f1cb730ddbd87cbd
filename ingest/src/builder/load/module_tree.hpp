#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::load {

// One module of the project: a file's module path or one of its ancestors.
struct ModuleEntry {
  std::string qualified_name;
  std::string name;  // the last segment
  std::string language;
  bool is_test = false;       // only for a test file's own module
  bool is_benchmark = false;  // only for a benchmark file's own module

  friend bool operator==(const ModuleEntry&, const ModuleEntry&) = default;
};

// Every file's module and its ancestors, split at the language's module separator (empty segments kept),
// one entry per distinct path in byte order; the first file producing a path fixes its entry. A segment of
// ASCII digits alone gets no entry of its own.
std::vector<ModuleEntry> build_module_tree(std::span<const ParsedFile> files);

// Whether a path lies in a benchmark directory ("asv_bench/", "benchmarks/" or "bench/" at its start or after a
// "/"; backslashes read as "/").
bool is_benchmark_path(std::string_view path);

}  // namespace vantrel::ingest::load
