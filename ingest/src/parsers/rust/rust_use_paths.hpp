#pragma once

// The imports of a Rust file: the paths its use declarations name, flattened from their use trees.

#include <tree_sitter/api.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::rust {

struct CrateFrame;

// Appends the paths of a "use_declaration" to the file's imports. Inside an inline module (the current module
// path lies below the file's own), paths that climb with super are re-expressed from the file's top level.
// At the file's top level the names it binds also go to the file's bindings, as qualified names seen from
// `frame` (paths outside the crate as written).
void record_use_declaration(TSNode declaration, std::string_view source, std::string_view module,
                            const CrateFrame& frame, ParsedFile& file);

// Appends the names a use tree binds with the path each stands for, as written: the last segment or the
// alias (an "_" alias binds nothing), a self in a braced list binding the list's parent. Globs bind nothing.
void collect_use_bindings(TSNode tree, std::string_view source, std::vector<NameBinding>& out);

// Appends the paths a use tree names under `prefix`: aliases dropped, a glob as the module it imports from, a
// self in a braced list as the list's parent path.
void collect_use_paths(TSNode tree, std::string_view source, std::string_view prefix, std::vector<std::string>& out);

// A path seen `depth` (at least 1) inline modules down, as the file's top level sees it: leading super
// segments up to the depth become self, the rest stay super.
std::string rewrite_relative_use_path(std::string_view path, std::size_t depth);

// prefix::name; the one that is not empty when the other is.
std::string join_rust_path(std::string_view prefix, std::string_view name);

}  // namespace vantrel::ingest::rust
