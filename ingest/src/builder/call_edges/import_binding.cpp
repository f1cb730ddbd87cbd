#include "builder/call_edges/import_binding.hpp"

#include <algorithm>
#include <cstdint>

#include "hashing/flat_hash.hpp"

namespace vantrel::ingest::call_edges {

namespace {

// The head of a target: the text before its first "." or "::" (the whole target when it has neither), and
// where the rest after that separator begins.
struct Head {
  std::string_view name;
  std::size_t rest_begin;
};

Head head_of(std::string_view target) {
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '.') return {target.substr(0, i), i + 1};
    if (target[i] == ':' && target.substr(i).starts_with("::")) return {target.substr(0, i), i + 2};
  }
  return {target, target.size()};
}

// Appends `text` with every "." and "::" written as `separator`.
void append_with_separator(std::string& out, std::string_view text, std::string_view separator) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.') {
      out += separator;
    } else if (text[i] == ':' && text.substr(i).starts_with("::")) {
      out += separator;
      ++i;
    } else {
      out += text[i];
    }
  }
}

enum class Exported : std::uint8_t { yes, no, unlisted };

// Whether a file of `module` lists `name` among its exports; `unlisted` when none of its files lists any.
Exported module_exports(std::string_view module, std::string_view name, const CallIndexes& idx) {
  const auto* files = find_in(idx.files_of_module, module);
  if (files == nullptr) return Exported::unlisted;
  bool listed = false;
  for (const std::string_view file : *files) {
    const auto* exports = find_in(idx.exports_of_file, file);
    if (exports == nullptr) continue;
    listed = true;
    if (std::find((*exports)->begin(), (*exports)->end(), name) != (*exports)->end()) return Exported::yes;
  }
  return listed ? Exported::no : Exported::unlisted;
}

// Whether `module` defines `after` (a name, or a name and its members), binds its first component by an import,
// or re-exports everything of a module that does, directly or through further such re-exports (a package's
// `__init__` that star-imports its subpackages, each of which star-imports its modules). Each module is read
// once, so that re-exports that form a cycle or fan out end.
bool reaches_through_stars(std::string_view module, std::string_view after, std::string_view separator,
                           const CallIndexes& idx, hashing::FlatHashSet<std::string_view>& seen,
                           std::string& scratch) {
  scratch.assign(module).append(separator).append(after);
  if (!idx.by_qualified.top(scratch).empty()) return true;
  if (!seen.insert(module).second) return false;
  const auto* files = find_in(idx.files_of_module, module);
  if (files == nullptr) return false;
  const std::string_view leaf = after.substr(0, after.find(separator));
  for (const std::string_view file : *files) {
    const auto* bound = find_in(idx.bindings_of_file, file);
    if (bound == nullptr) continue;
    if (bound->contains(leaf)) return true;
    for (const auto& [star, module_of_star] : *bound) {
      if (star.starts_with(kAllExportsName) && reaches_through_stars(module_of_star, after, separator, idx, seen, scratch)) {
        return true;
      }
    }
  }
  return false;
}

// reaches_through_stars for a module a file star-imports, through `star_reaches` where there is one. Each is
// read from the module alone, so that what is remembered does not depend on what was asked before.
bool star_module_reaches(std::string_view module, std::string_view after, std::string_view separator,
                         const CallIndexes& idx, StarReaches* star_reaches, std::string& scratch) {
  std::string key;
  if (star_reaches != nullptr) {
    key.reserve(module.size() + 1 + after.size());
    key.append(module).push_back('\0');
    key.append(after);
    if (const auto found = star_reaches->find(key); found != star_reaches->end()) return found->second;
  }
  hashing::FlatHashSet<std::string_view> seen;
  const bool reaches = reaches_through_stars(module, after, separator, idx, seen, scratch);
  if (star_reaches != nullptr) star_reaches->try_emplace(std::move(key), reaches);
  return reaches;
}

// Rewrites `name` one step through a re-export: for the longest module prefix of `name` (cut at a separator)
// held by a file that binds the next component, that component is replaced by what the file binds it to.
// False when no file re-exports any component.
bool follow_reexport(std::string& name, std::string_view separator, const CallIndexes& idx, std::string& next,
                     StarReaches* star_reaches) {
  const std::string_view text = name;
  for (std::size_t cut = text.rfind(separator); cut != std::string_view::npos && cut > 0;
       cut = text.rfind(separator, cut - 1)) {
    const std::string_view module = text.substr(0, cut);
    const std::string_view after = text.substr(cut + separator.size());
    const std::size_t leaf_end = after.find(separator);
    const std::string_view leaf = after.substr(0, leaf_end);
    const auto* files = find_in(idx.files_of_module, module);
    if (files == nullptr) continue;
    for (const std::string_view file : *files) {
      const auto* bound = find_in(idx.bindings_of_file, file);
      if (bound == nullptr) continue;
      const auto* target = find_in(*bound, leaf);
      if (target != nullptr && *target != text.substr(0, cut + separator.size() + leaf.size())) {
        next.assign(*target);
        if (leaf_end != std::string_view::npos) next.append(after.substr(leaf_end));
        name.swap(next);
        return true;
      }
      // An export of everything of another module re-exports the name when that module exports it and
      // defines it or passes it on (see reaches_through_stars). The bindings are a hash map, so the star modules are weighed all together, never by the order
      // they are met in: the one module that exports the name; none when two do (the language leaves a
      // name two such exports give ambiguous, so it is no export); else, among modules that list no exports
      // at all, the first by name.
      std::optional<std::string_view> exporting;
      std::size_t exporters = 0;
      std::optional<std::string_view> unlisted;
      for (const auto& [star, module_of_star] : *bound) {
        if (!star.starts_with(kAllExportsName)) continue;
        if (!star_module_reaches(module_of_star, after, separator, idx, star_reaches, next)) continue;
        switch (module_exports(module_of_star, leaf, idx)) {
          case Exported::yes:
            ++exporters;
            exporting = module_of_star;
            break;
          case Exported::unlisted:
            if (!unlisted || module_of_star < *unlisted) unlisted = module_of_star;
            break;
          case Exported::no:
            break;
        }
      }
      const std::optional<std::string_view> through = exporters == 1 ? exporting : exporters == 0 ? unlisted : std::nullopt;
      if (through) {
        next.assign(*through).append(separator).append(after);
        name.swap(next);
        return true;
      }
    }
  }
  return false;
}

// A Go package bound as "name/dir/.../name" (its package name, "/", its import path) that no file of the build
// holds: the tree was indexed from a folder below the one its import paths start from, with no go.mod to say so
// (Go's own go/... packages indexed from src/go, where "go/build/constraint" lies in build/constraint). The
// package is the known module that the import path ends with, leading folders dropped one at a time; the
// longest such suffix wins, and a binding of any other shape is left as it is.
std::string_view known_package_of(std::string_view bound, const CallIndexes& idx) {
  if (idx.files_of_module.contains(bound)) return bound;
  const std::size_t first = bound.find('/');
  if (first == std::string_view::npos) return bound;
  const std::string_view package = bound.substr(0, first);
  const std::string_view path = bound.substr(first + 1);
  if (path != package && !path.ends_with("/" + std::string(package))) return bound;
  std::string candidate;
  for (std::size_t cut = path.find('/'); cut != std::string_view::npos; cut = path.find('/', cut + 1)) {
    candidate.assign(package).append("/").append(path.substr(cut + 1));
    if (const auto found = idx.files_of_module.find(candidate); found != idx.files_of_module.end()) return found->first;
  }
  return bound;
}

}  // namespace

std::optional<std::span<const std::string_view>> follow_import_binding(std::string_view target,
                                                                       std::string_view file,
                                                                       const CallIndexes& idx,
                                                                       std::string& scratch,
                                                                       StarReaches* star_reaches) {
  const auto* bound = find_in(idx.bindings_of_file, file);
  if (bound == nullptr) return std::nullopt;
  const Head head = head_of(target);
  const auto* stands_for = find_in(*bound, head.name);
  if (stands_for == nullptr) return std::nullopt;
  const std::string_view* separator = find_in(idx.separator_of_file, file);
  if (separator == nullptr) return std::nullopt;

  scratch.assign(known_package_of(*stands_for, idx));
  if (head.rest_begin < target.size()) {
    scratch += *separator;
    append_with_separator(scratch, target.substr(head.rest_begin), *separator);
  }
  std::string next;
  for (int hop = 0;; ++hop) {
    const auto found = idx.by_qualified.top(scratch);
    if (!found.empty()) return found;
    if (hop == kMaxReexportHops || !follow_reexport(scratch, *separator, idx, next, star_reaches)) return std::span<const std::string_view>{};
  }
}

}  // namespace vantrel::ingest::call_edges
