#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/js_workspace/js_workspace.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::other_edges {

// An import of a file that names a module of the module tree (an IMPORTS edge from File to Module).
struct ModuleImport {
  std::string file_path;
  std::string module;

  friend bool operator==(const ModuleImport&, const ModuleImport&) = default;
};

// A distinct pair of files one of which imports the other, with the number of import texts behind it.
struct FileImport {
  std::string source;
  std::string target;
  std::uint64_t import_count = 0;

  friend bool operator==(const FileImport&, const FileImport&) = default;
};

using ModuleNames = hashing::FlatHashSet<std::string>;
using ModuleToFile = hashing::FlatHashMap<std::string, std::string>;
using PathToModule = hashing::FlatHashMap<std::string_view, std::string_view>;

// Module name to the path of the last file (in parse order) of that module; files without a module are left
// out.
ModuleToFile module_to_file(std::span<const ParsedFile> files);

// One record per import text that resolves to a module of `module_names`, in file and import order.
std::vector<ModuleImport> resolve_module_imports(std::span<const ParsedFile> files, const ModuleNames& module_names,
                                                 const js_workspace::JsWorkspace& workspace);

// One record per distinct (importing file, imported file) pair, sorted bytewise by source then target.
std::vector<FileImport> resolve_file_imports(std::span<const ParsedFile> files, const ModuleToFile& module_files,
                                             const js_workspace::JsWorkspace& workspace);

// The path-style reading of an import of a language that imports files by path: the first parsed file the
// text names next to the importing file or from the source root: (that file's path, its module), views of the
// map's texts.
std::optional<std::pair<std::string_view, std::string_view>> resolve_path_import(const ParsedFile& file,
                                                                           std::string_view import,
                                                                           const PathToModule& path_to_module);

}  // namespace vantrel::ingest::other_edges
