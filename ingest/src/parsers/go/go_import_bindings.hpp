#pragma once

#include <tree_sitter/api.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::go {

// The Go module a file belongs to: the module path its nearest go.mod declares, and the directory of that
// go.mod relative to the parse root ("" at the root itself).
struct GoModuleRoot {
  std::string path;
  std::string directory;
};

// Looks for go.mod from the file's directory up to the root, neither above it nor outside it. None found (a
// tree laid out by import path, as the toolchain's own source is): import paths are directories below the root.
std::optional<GoModuleRoot> go_module_root(const std::filesystem::path& file, const std::filesystem::path& root);

// Appends the names an "import_declaration" binds and the package each stands for, written as the project's
// Go qualified names begin: the package name, "/", the package's directory below the root ("exec/os/exec").
// The package name is the import's alias or the last path element (a "vN" major-version element or a ".vN"
// suffix skipped). Dot and blank imports bind nothing.
void go_import_bindings(TSNode declaration, std::string_view source, const std::optional<GoModuleRoot>& module,
                        std::vector<NameBinding>& bindings);

}  // namespace vantrel::ingest::go
