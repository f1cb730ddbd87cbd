#pragma once

// The names a Python file binds at its top level by its imports, each with the qualified name it stands for
// in this project's naming: modules are named from the parse root down ("root.pkg.mod"), so an import, which
// names a module from an entry of the import path, has to be placed under the root first.

#include <tree_sitter/api.h>

#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::python {

// The qualified name of the absolute module path `imported` as seen from a file of the package `file_package`
// under a root named `root_name`. The import path entry is taken to be the directory above the first
// enclosing package that carries the imported path's first name (a file of "root.src.pkg" importing
// "pkg.util" gives "root.src.pkg.util"); without one, it is the root (a file of "root.pkg" importing "json"
// gives "root.json").
std::string project_module_name(std::string_view imported, std::string_view file_package, std::string_view root_name);

// The bindings of a file's imports, in source order. `import a.b` binds "a"; `import a.b as m` binds "m" to
// a.b; `from a.b import f` and `from a.b import g as f` bind "f" to a.b.f and a.b.g; relative imports count
// from the file's package, which is the module itself for a package's `__init__`. Star imports bind nothing.
struct PythonImportBindings {
  std::vector<NameBinding> top_level;     // outside function bodies (class bodies and module-level blocks too)
  std::vector<NameBinding> in_functions;  // inside function bodies
  bool star_import = false;               // a star import outside function and class bodies
};

PythonImportBindings python_import_bindings(TSNode root, std::string_view source, std::string_view file_module,
                                            bool is_package, std::string_view root_name);

}  // namespace vantrel::ingest::python
