#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::rust_workspace {

// One Cargo package of the source tree that holds parsed Rust files. Directories are below the source root,
// "/"-separated, "" for the root itself.
struct RustCrate {
  std::string directory;
  std::string package;      // [package] name as written
  std::string root_module;  // module of the library's root file; "" when no library file was parsed
  // Name as the crate's code writes it ("-" read as "_", a renamed dependency by its key) to the directory of
  // the project crate it stands for: the crate itself and its dependencies of every kind that are crates of
  // this tree.
  std::map<std::string, std::string, std::less<>> names;
  // Directories of the crates whose code this crate's code can reach: itself, its dependencies, and their
  // normal dependencies transitively (a dependency re-exports and returns types of its own dependencies).
  std::vector<std::string> reachable;

  friend bool operator==(const RustCrate&, const RustCrate&) = default;
};

struct RustWorkspace {
  std::map<std::string, RustCrate, std::less<>> crates;  // by directory

  // The crate whose directory is the nearest one holding `file`, or null.
  const RustCrate* crate_of_file(std::string_view file) const;
  // The crate `name` (the first segment of a path written in `from`'s code) stands for, or null.
  const RustCrate* crate_named(const RustCrate& from, std::string_view name) const;
  // Whether code of `from` can reach code of `to`.
  static bool reaches(const RustCrate& from, const RustCrate& to);
};

// The crates that hold the Rust files among `files` (paths relative to `root`): for each file the nearest
// directory at or above it, up to the root, whose Cargo.toml has a [package] table. Reads each such manifest's
// dependency tables ([dependencies], [dev-dependencies], [build-dependencies] and their [target.*] forms). A
// dependency names a project crate by its path, else by its package name. Never fails: a manifest that cannot
// be read makes no crate.
RustWorkspace discover_rust_workspace(const std::filesystem::path& root, std::span<const ParsedFile> files);

}  // namespace vantrel::ingest::rust_workspace
