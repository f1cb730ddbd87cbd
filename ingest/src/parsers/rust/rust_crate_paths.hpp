#pragma once

// Rust paths written from a module's point of view ("crate::a::f", "self::b", "super::c"), re-expressed as the
// qualified names this code base gives items: the module path of the file's location below the parse base,
// so that "crate" becomes the module of the directory that holds the crate root.

#include <string>
#include <string_view>

namespace vantrel::ingest::rust {

// Where a file's relative paths start from.
struct CrateFrame {
  std::string crate_root;  // module of the crate root's directory ("crate::src", "crate::tools::cli", ...)
  std::string self_module;  // what "self" names at the file's top level
};

// The frame of a file with module path `module` (from the file's location) and file name `file_name`. A file
// below a "src" directory belongs to the crate rooted there, a file below "src/bin" to that binary; any
// other file (a build script, an example, a test, a binary outside src) is a crate root in its directory.
// A crate root's own top level ("self") is that directory's module, where its submodules live.
CrateFrame rust_crate_frame(std::string_view module, std::string_view file_name);

// `path` as a qualified name, seen from `module` (the file's top level or an inline module below it):
// "crate::" goes to the crate root, "self::" to the module, each "super::" one module up, a leading "::" is
// dropped. Any other path (std, core, alloc, another crate) stays as written: no project item has it.
std::string qualified_rust_path(std::string_view path, std::string_view module, const CrateFrame& frame);

// The last segment of a path ("c" of "a::b::c"); the path itself when it has one segment.
inline std::string_view last_path_segment(std::string_view path) {
  const std::size_t at = path.rfind("::");
  return at == std::string_view::npos ? path : path.substr(at + 2);
}

}  // namespace vantrel::ingest::rust
