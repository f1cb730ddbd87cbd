/*
 * Resolves the imports of all files, either to modules or to counted pairs of files. Both results
 * come from one walk, which takes each import through path lookup, JS workspace, scoped Rust or
 * relative Python names, separator prefixes and absolute Python names until one step settles it.
 * What differs lies in the sink passed to the walk: what a candidate maps to, how short a prefix
 * may get and how a hit is recorded. The sinks hold references and views into the caller's data,
 * which must stay unchanged until the result is built.
 */
#include "builder/other_edges/import_resolution.hpp"

#include <algorithm>
#include <map>

#include "builder/other_edges/import_candidates.hpp"
#include "builder/shared/relative_join.hpp"
#include "builder/shared/text_pieces.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::other_edges {

namespace {

// Which strategy found an import; the Rust and relative Python generators drop an import of the file's own
// module, the others keep it.
enum class Strategy : std::uint8_t { workspace, scoped, prefix, absolute };

// Lowers only the ASCII letters of `text`, so `prefix` must be given in lower case: "DATA:x"
// matches "data:", but a prefix with a capital would never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// The fewest pieces a tried prefix of an import of `pieces` pieces keeps; none when no prefix is tried.
std::optional<std::size_t> floor_of(ImportRules::Prefixes prefixes, std::size_t pieces) {
  switch (prefixes) {
    case ImportRules::Prefixes::none:
      return std::nullopt;
    case ImportRules::Prefixes::any:
      return 1;
    case ImportRules::Prefixes::whole_or_parent:
      // For a.b.c this gives 2, so a.b.c and a.b are tried; the maximum keeps a one-piece import
      // at 1 rather than 0.
      return std::max<std::size_t>(pieces - 1, 1);
    case ImportRules::Prefixes::whole:
      return pieces;
  }
  return std::nullopt;
}

// Walks every import of every file through the strategy chain and hands each decision to the sink. The sink
// says what a candidate maps to (`find`), what to do with a found candidate (`accept`) and with a path-style
// result (`accept_path`), and how far the separator prefixes go down (`prefix_floor`; none ends the import).
template <typename Sink>
void walk_imports(std::span<const ParsedFile> files, const js_workspace::JsWorkspace& workspace, Sink& sink) {
  // Filled only when some file's language imports by path, since resolve_path_import returns
  // before reading it for the others. Files of every language go in, as any of them may be the
  // target.
  PathToModule path_to_module;
  if (std::any_of(files.begin(), files.end(), [](const ParsedFile& f) { return imports_by_path(f.language); })) {
    for (const ParsedFile& f : files) path_to_module.insert_or_assign(f.path, f.module);
  }
  const PythonSourceRoots roots = python_source_roots(files);
  // The first candidate the sink knows, with what it maps to.
  const auto first_found = [&](const std::vector<std::string>& candidates)
      -> std::optional<std::pair<std::string_view, std::string_view>> {
    // The returned candidate is a view into `candidates`, so the list must outlive the accept
    // call; the callers below keep it in a named local for that reason.
    for (const std::string& c : candidates) {
      if (const std::optional<std::string_view> found = sink.find(c)) return std::pair{std::string_view(c), *found};
    }
    return std::nullopt;
  };
  for (const ParsedFile& file : files) {
    const LanguageEntry* spec = language_entry(file.language);
    const std::string_view separator = spec != nullptr ? spec->scope_separator : std::string_view("/");
    const ImportRules& rules = import_rules_of(file.language);
    for (const std::string& text : file.imports) {
      if (text.starts_with('<')) continue;
      // A hit ends the import, while a miss falls through to the strategies below.
      if (const auto path = resolve_path_import(file, text, path_to_module)) {
        sink.accept_path(file, path->first, path->second);
        continue;
      }
      const std::vector<std::string> js = js_workspace::resolve_js_specifier(file, text, workspace);
      // Unlike the scoped step, a list with no known candidate does not end the import here.
      if (const auto found = first_found(js)) {
        sink.accept(file, found->first, found->second, Strategy::workspace);
        continue;
      }
      std::vector<std::string> scoped = rust_import_candidates(file, text);
      // A language has one scoping rule, so at most one of the two lists is non-empty.
      if (scoped.empty()) scoped = python_relative_candidates(file, text);
      if (!scoped.empty()) {
        if (const auto found = first_found(scoped)) sink.accept(file, found->first, found->second, Strategy::scoped);
        // Once there is a scoped reading, the import ends here even if no candidate is known: a
        // relative name must not be retried as a plain prefix.
        continue;
      }
      const std::vector<std::string_view> pieces = split_all(text, separator);
      const std::optional<std::size_t> floor = sink.prefix_floor(rules, pieces.size());
      // No floor skips the absolute Python step too, not just the prefixes.
      if (!floor) continue;
      bool decided = false;
      // Goes from the whole text down to the floor and stops at the first hit. The test k > 0 ends
      // the unsigned count where the floor is 0.
      for (std::size_t k = pieces.size(); k >= *floor && k > 0 && !decided; --k) {
        const std::string prefix = join(std::span(pieces).first(k), separator);
        if (prefix.empty()) continue;
        if (const std::optional<std::string_view> found = sink.find(prefix)) {
          sink.accept(file, prefix, *found, Strategy::prefix);
          decided = true;
        }
      }
      if (decided) continue;
      const std::vector<std::string> absolute = python_absolute_candidates(file, text, separator, roots);
      if (const auto found = first_found(absolute)) sink.accept(file, found->first, found->second, Strategy::absolute);
    }
  }
}

// Keeps one record per resolved import in walk order, repeats included, and copies the texts so
// that the result does not depend on the walk's locals.
struct ModuleSink {
  const ModuleNames& names;
  std::vector<ModuleImport> out;

  std::optional<std::string_view> find(std::string_view candidate) const {
    const auto found = names.find(lookup_key(candidate));
    if (found == names.end()) return std::nullopt;
    return std::string_view(*found);
  }
  void accept(const ParsedFile& file, std::string_view, std::string_view module, Strategy strategy) {
    // Scoped candidates end at the crate root or anchor package, which can be the importing file's
    // own module. In proj::src, crate::missing falls back to proj::src itself, and that hit is
    // dropped.
    if (strategy == Strategy::scoped && module == file.module) return;
    out.push_back(ModuleImport{file.path, std::string(module)});
  }
  void accept_path(const ParsedFile& file, std::string_view, std::string_view module) {
    out.push_back(ModuleImport{file.path, std::string(module)});
  }
  static std::optional<std::size_t> prefix_floor(const ImportRules& rules, std::size_t pieces) {
    return floor_of(rules.module_prefixes, pieces);
  }
};

// Counts imports per pair of files. The map's order over (source, target) is the order of the
// final records, so another container would need a sort. Its keys are views that outlive the walk:
// they point into the files' paths or into `module_files`, not into a candidate list.
struct FileSink {
  const ModuleToFile& module_files;
  std::map<std::pair<std::string_view, std::string_view>, std::uint64_t> counts;

  std::optional<std::string_view> find(std::string_view candidate) const {
    const auto found = module_files.find(lookup_key(candidate));
    if (found == module_files.end()) return std::nullopt;
    return std::string_view(found->second);
  }
  void count(const ParsedFile& file, std::string_view target) {
    // A file's import of itself is dropped whichever strategy found it, unlike in ModuleSink.
    if (target != file.path) ++counts[std::pair{std::string_view(file.path), target}];
  }
  void accept(const ParsedFile& file, std::string_view, std::string_view path, Strategy) { count(file, path); }
  // For a path-style hit the second argument is already the path of the imported file, so it is
  // the target and the module is not needed. It views the file's own text, not the walk's local
  // map, so it can be kept as a key.
  void accept_path(const ParsedFile& file, std::string_view candidate, std::string_view) {
    count(file, candidate);
  }
  static std::optional<std::size_t> prefix_floor(const ImportRules& rules, std::size_t pieces) {
    return floor_of(rules.file_prefixes, pieces);
  }
};

}  // namespace

ModuleToFile module_to_file(std::span<const ParsedFile> files) {
  ModuleToFile map;
  for (const ParsedFile& file : files) {
    // A later file of the same module replaces an earlier one.
    if (!file.module.empty()) map.insert_or_assign(file.module, file.path);
  }
  return map;
}

std::optional<std::pair<std::string_view, std::string_view>> resolve_path_import(const ParsedFile& file,
                                                                           std::string_view import,
                                                                           const PathToModule& path_to_module) {
  if (!imports_by_path(file.language)) return std::nullopt;
  std::string_view text = trim(import);
  if (text.empty() || text.starts_with('#') || text.starts_with('<') || text.starts_with("//") ||
      text.find("://") != std::string_view::npos || starts_with_ignoring_case(text, "data:")) {
    return std::nullopt;
  }
  // Cuts a query or fragment, so "a.css?v=2#top" becomes "a.css"; a text that starts with "?" ends
  // up empty and is given up.
  text = text.substr(0, text.find_first_of("?#"));
  if (text.empty()) return std::nullopt;
  std::string cleaned(text);
  // Must come before the test for a leading slash, so that a path starting with a backslash counts
  // as absolute too.
  std::replace(cleaned.begin(), cleaned.end(), '\\', '/');
  const bool absolute = cleaned.starts_with('/');
  const std::string_view relative = std::string_view(cleaned).substr(cleaned.find_first_not_of('/') == std::string::npos
                                                                         ? cleaned.size()
                                                                         : cleaned.find_first_not_of('/'));
  const std::string_view directory = directory_of(file.path);
  const ImportRules& rules = import_rules_of(file.language);
  std::vector<std::string> candidates;
  const auto add = [&](std::string_view base) {
    if (auto joined = join_relative(base, relative)) add_unique(candidates, std::move(*joined));
  };
  // The order of these calls is the order of preference. A relative text is tried next to the
  // importing file and then from the root; an absolute one from the root first and then from the
  // folder, each where the language's rules allow it.
  if (!absolute) add(directory);
  if (rules.path_from_root) add({});
  if (absolute && rules.absolute_path_from_folder) add(directory);
  if (!rules.implied_extension.empty()) {
    // The count is fixed first, so that added paths are not extended again. They also land behind
    // all plain ones, so an exact path wins over one with the implied extension.
    const std::size_t plain = candidates.size();
    for (std::size_t i = 0; i < plain; ++i) {
      const std::string_view path = candidates[i];
      const std::string_view last = path.substr(path.rfind('/') + 1);
      // A dot in the last piece counts as an extension: with ".x" implied, lib/a adds lib/a.x but
      // lib/a.b adds nothing.
      if (last.find('.') != std::string_view::npos) continue;
      add_unique(candidates, candidates[i] + std::string(rules.implied_extension));
    }
  }
  for (std::string& candidate : candidates) {
    if (const auto found = path_to_module.find(candidate); found != path_to_module.end()) {
      // Returns the map's own views, since `candidate` dies with this call.
      return std::pair{found->first, found->second};
    }
  }
  return std::nullopt;
}

std::vector<ModuleImport> resolve_module_imports(std::span<const ParsedFile> files, const ModuleNames& module_names,
                                                 const js_workspace::JsWorkspace& workspace) {
  ModuleSink sink{module_names, {}};
  walk_imports(files, workspace, sink);
  return std::move(sink.out);
}

std::vector<FileImport> resolve_file_imports(std::span<const ParsedFile> files, const ModuleToFile& module_files,
                                             const js_workspace::JsWorkspace& workspace) {
  FileSink sink{module_files, {}};
  walk_imports(files, workspace, sink);
  std::vector<FileImport> out;
  out.reserve(sink.counts.size());
  // The map is already sorted and free of duplicates, so copying it out in order is enough.
  for (const auto& [pair, count] : sink.counts) {
    out.push_back(FileImport{std::string(pair.first), std::string(pair.second), count});
  }
  return out;
}

}  // namespace vantrel::ingest::other_edges
