/*
 * Derives the project's module list from the module paths of its files. build_module_tree cuts
 * each path at its language's separator, or at "." for a language without an entry, and collects
 * the prefixes in an ordered map that both removes duplicates and sorts the result.
 * is_benchmark_path supplies the benchmark mark of a file's own module.
 */
#include "builder/load/module_tree.hpp"

#include <algorithm>
#include <map>

#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::load {

namespace {

// An empty segment does not count as digits, so it keeps its entry.
bool all_digits(std::string_view segment) {
  return !segment.empty() && std::all_of(segment.begin(), segment.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_benchmark_path(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  // The trailing slash makes a marker match a whole directory name: "src/bench/a.py" matches,
  // "workbench/a.py" does not.
  for (const std::string_view marker : {"asv_bench/", "benchmarks/", "bench/"}) {
    if (text.starts_with(marker) || text.find("/" + std::string(marker)) != std::string::npos) return true;
  }
  return false;
}

std::vector<ModuleEntry> build_module_tree(std::span<const ParsedFile> files) {
  std::map<std::string, ModuleEntry, std::less<>> tree;
  for (const ParsedFile& file : files) {
    if (file.module.empty()) continue;
    const LanguageEntry* spec = language_entry(file.language);
    const std::string_view separator = spec != nullptr ? spec->module_separator : std::string_view(".");
    const std::string_view module = file.module;
    std::size_t start = 0;
    while (true) {
      const std::size_t at = module.find(separator, start);
      const bool last = at == std::string_view::npos;
      const std::size_t end = last ? module.size() : at;
      const std::string_view segment = module.substr(start, end - start);
      // Only the entry is skipped, not the walk: split at ".", "a.01.b" gives "a" and "a.01.b".
      if (!all_digits(segment)) {
        const std::string_view qualified = module.substr(0, end);
        if (!tree.contains(qualified)) {
          tree.emplace(std::string(qualified),
                       ModuleEntry{std::string(qualified), std::string(segment), file.language, last && file.is_test,
                                   last && is_benchmark_path(file.path)});
        }
      }
      if (last) break;
      // Moving forward relies on a non-empty separator; an empty one would be found at `start`
      // again and again.
      start = at + separator.size();
    }
  }
  std::vector<ModuleEntry> entries;
  entries.reserve(tree.size());
  for (auto& [key, entry] : tree) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace vantrel::ingest::load
