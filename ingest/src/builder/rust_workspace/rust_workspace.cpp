/*
 * Finds the Cargo packages around the parsed Rust files and works out which of them can reach
 * which. Discovery runs in stages: manifests are read, crates and a package-name index are built
 * from them, dependencies are matched with those crates, and reachability is walked last. Each
 * stage needs the one before it complete, because a dependency may point to a crate that comes
 * later in directory order. The lookup methods then only read the finished maps and lists.
 */
#include "builder/rust_workspace/rust_workspace.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "builder/shared/relative_join.hpp"
#include "manifest/toml_document.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::rust_workspace {
namespace {

// One entry of a dependency table.
struct DependencyEntry {
  std::string code_name;  // the key, "-" read as "_"
  std::string package;    // the package it names: `package = "..."`, else the key
  std::optional<std::string> path;
  bool is_normal = false;  // from a [dependencies] table, so that it is visible to the crate's dependents too
};

// A crate as its manifest states it, before its dependencies are matched with the tree's crates.
struct ManifestFacts {
  // Empty when the [package] table has no name.
  std::string package;
  // Unset when the manifest names no library path; discovery then uses "src/lib.rs".
  std::optional<std::string> lib_path;
  std::vector<DependencyEntry> dependencies;
};

std::string code_name_of(std::string_view package) {
  std::string name(package);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// `my-util = { package = "util-core", path = "../util" }` gives code name "my_util", package
// "util-core" and that path. An entry that is not a table, such as a bare version string, keeps
// its key as the package and has no path. A null table adds nothing, so callers can pass on the
// result of a lookup directly.
void read_dependency_table(const toml::table* table, bool is_normal, std::vector<DependencyEntry>& into) {
  if (table == nullptr) return;
  for (const auto& [key, value] : *table) {
    DependencyEntry entry;
    entry.code_name = code_name_of(key.str());
    entry.package = std::string(key.str());
    entry.is_normal = is_normal;
    if (const toml::table* details = value.as_table()) {
      if (auto renamed = string_at(details, "package")) entry.package = std::move(*renamed);
      entry.path = string_at(details, "path");
    }
    into.push_back(std::move(entry));
  }
}

void read_dependency_tables(const toml::table* scope, std::vector<DependencyEntry>& into) {
  read_dependency_table(table_at(scope, "dependencies"), true, into);
  read_dependency_table(table_at(scope, "dev-dependencies"), false, into);
  read_dependency_table(table_at(scope, "build-dependencies"), false, into);
}

std::optional<ManifestFacts> read_manifest(const std::filesystem::path& manifest) {
  std::error_code error;
  // With an error_code, a failing file check gives false instead of throwing.
  if (!std::filesystem::is_regular_file(manifest, error)) return std::nullopt;
  const std::expected<toml::table, std::string> document = read_toml_document(manifest);
  if (!document) return std::nullopt;
  const toml::table* package = table_at(&*document, "package");
  if (package == nullptr) return std::nullopt;  // a virtual workspace manifest is no crate
  ManifestFacts facts;
  facts.package = string_at(package, "name").value_or("");
  facts.lib_path = string_at(table_at(&*document, "lib"), "path");
  read_dependency_tables(&*document, facts.dependencies);
  if (const toml::table* targets = table_at(&*document, "target")) {
    // Each value under [target] holds dependency tables of its own, as in
    // `[target.'cfg(unix)'.dependencies]`.
    for (const auto& [key, value] : *targets) read_dependency_tables(value.as_table(), facts.dependencies);
  }
  return facts;
}

std::string joined(std::string_view directory, std::string_view relative) {
  // For the root, a leading "/" would make the result absolute on POSIX, and appending it to the
  // source root would then replace that root.
  if (directory.empty()) return std::string(relative);
  return std::string(directory) + "/" + std::string(relative);
}

// Every directory from `directory` up to the root (""), nearest first.
std::vector<std::string_view> directories_up(std::string_view directory) {
  std::vector<std::string_view> out;
  for (;;) {
    out.push_back(directory);
    if (directory.empty()) return out;
    directory = directory_of(directory);
  }
}

}  // namespace

// The nearest directory comes first, so a nested crate wins over the one around it. Directories
// without a crate are climbed past. The pointer refers into `crates` and lasts as long as that
// entry.
const RustCrate* RustWorkspace::crate_of_file(std::string_view file) const {
  for (const std::string_view directory : directories_up(directory_of(file))) {
    if (const auto found = crates.find(directory); found != crates.end()) return &found->second;
  }
  return nullptr;
}

const RustCrate* RustWorkspace::crate_named(const RustCrate& from, std::string_view name) const {
  const auto named = from.names.find(name);
  if (named == from.names.end()) return nullptr;
  const auto found = crates.find(named->second);
  return found == crates.end() ? nullptr : &found->second;
}

bool RustWorkspace::reaches(const RustCrate& from, const RustCrate& to) {
  // The binary search relies on `reachable` being sorted, which discovery ensures by filling it
  // from a std::set.
  return std::binary_search(from.reachable.begin(), from.reachable.end(), to.directory);
}

RustWorkspace discover_rust_workspace(const std::filesystem::path& root, std::span<const ParsedFile> files) {
  // The manifest of each directory holding a Rust file or above one, read once.
  std::map<std::string, std::optional<ManifestFacts>, std::less<>> manifests;
  std::map<std::string_view, std::string_view> module_of_file;
  for (const ParsedFile& file : files) {
    if (!call_rules_of(file.language).crates) continue;
    module_of_file.emplace(file.path, file.module);
    for (const std::string_view directory : directories_up(directory_of(file.path))) {
      const auto [at, fresh] = manifests.try_emplace(std::string(directory));
      // A directory is only ever added on a climb that goes on to the root or to one already
      // present, so a known directory implies that its parents are known.
      if (!fresh) break;  // this directory and those above it are read already
      // A directory without a usable manifest keeps an empty entry, so it is not tried again for
      // the next file.
      at->second = read_manifest(root / joined(directory, "Cargo.toml"));
    }
  }
  RustWorkspace workspace;
  std::map<std::string, std::string, std::less<>> directory_of_package;
  for (const auto& [directory, facts] : manifests) {
    if (!facts) continue;
    RustCrate crate;
    crate.directory = directory;
    crate.package = facts->package;
    // A crate in "crates/core" that states no library path is looked up as
    // "crates/core/src/lib.rs".
    const std::string lib = join_relative(directory, facts->lib_path.value_or("src/lib.rs")).value_or("");
    if (const auto module = module_of_file.find(lib); module != module_of_file.end()) {
      crate.root_module = module->second;
    }
    // When two crates share a package name, the first in directory order keeps it.
    directory_of_package.try_emplace(facts->package, directory);
    workspace.crates.emplace(directory, std::move(crate));
  }
  // Direct dependencies, then the normal ones each crate passes on.
  std::map<std::string, std::vector<std::string>, std::less<>> passed_on;
  for (auto& [directory, crate] : workspace.crates) {
    crate.names.emplace(code_name_of(crate.package), directory);
    // The dereference holds because crates were made only from manifests that have facts.
    for (const DependencyEntry& entry : manifests.at(directory)->dependencies) {
      std::optional<std::string> target;
      // A stated path decides alone: if it leads to no crate of the tree, the package name is not
      // tried instead.
      if (entry.path) {
        target = join_relative(directory, *entry.path);
      } else if (const auto found = directory_of_package.find(entry.package); found != directory_of_package.end()) {
        target = found->second;
      }
      // Drops dependencies from outside the tree, so every directory in `names` and `passed_on`
      // has a crate.
      if (!target || !workspace.crates.contains(*target)) continue;
      // A later entry with the same code name replaces the earlier one.
      crate.names.insert_or_assign(entry.code_name, *target);
      if (entry.is_normal) passed_on[directory].push_back(*target);
    }
  }
  for (auto& [directory, crate] : workspace.crates) {
    std::set<std::string> reached{directory};
    std::vector<std::string> pending;
    // Starts from dependencies of every kind, but the walk goes on through `passed_on`, which
    // holds normal ones only. If A dev-depends on B, and B has C as a normal and D as a dev
    // dependency, A reaches B and C but not D.
    for (const auto& [name, target] : crate.names) pending.push_back(target);
    while (!pending.empty()) {
      std::string next = std::move(pending.back());
      pending.pop_back();
      // Skipping directories already reached is what ends the walk when crates depend on each
      // other in a cycle.
      if (!reached.insert(next).second) continue;
      if (const auto more = passed_on.find(next); more != passed_on.end()) {
        pending.insert(pending.end(), more->second.begin(), more->second.end());
      }
    }
    crate.reachable.assign(reached.begin(), reached.end());
  }
  return workspace;
}

}  // namespace vantrel::ingest::rust_workspace
