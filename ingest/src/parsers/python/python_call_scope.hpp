#pragma once

// What a Python function's call sites need to know about the names they call through: the names the file
// binds (its top-level classes and its imports) and the names the function binds in its own scope. With them
// a call through a local value, a construction of a class, or a method of a type the source states is told
// apart from a call of a same-named function elsewhere.

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/python/python_import_bindings.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::python {

// The names a file binds at its top level that its function bodies may call through.
struct PythonFileNames {
  std::vector<std::string> classes;   // classes defined outside any function or class body, sorted
  // The import bindings in source order: those outside function bodies, then, for each name that nothing
  // outside function bodies binds, the one its imports inside function bodies agree on.
  std::vector<NameBinding> bindings;
  // The names of those bindings that imports inside function bodies make. Sorted.
  std::vector<std::string> function_imports;
  std::vector<std::string> functions;  // functions defined outside any function or class body, sorted
  // Whether a star import outside function bodies may bind names the file does not spell out.
  bool has_star_import = false;
  // Names bound at the top level by assignment, loop or with targets alone (no def, class or import binds
  // them): values whose type the file does not state. Sorted.
  std::vector<std::string> values;
  // The file's module, which qualifies the names of its top-level classes.
  std::string_view module;

  bool is_class(std::string_view name) const;
  bool is_value(std::string_view name) const;
  bool is_function_import(std::string_view name) const;
  // Whether anything outside function bodies binds `name` (a class, function, value or import).
  bool binds(std::string_view name) const;
  // The last import binding of `name`, or null.
  const NameBinding* binding_of(std::string_view name) const;
};

// The class whose method is being read: `self` and `cls` stand for it, `super()` for its first base, and
// `self.<field>` for a value of the type `field_types` gives it (see read_field_types).
struct EnclosingClass {
  std::string_view name;
  std::string_view first_base;
  std::span<const std::pair<std::string, std::string>> field_types;

  std::string_view type_of_field(std::string_view field) const;  // empty when unknown
};

// The types of the attributes a class's methods assign exactly once, in `__init__` itself, from a value whose
// type the syntax states (`self.engine = Engine()`, see stated_value_type; a class of the file written with
// its module, so that another module's class of its name is another type; a class written through a
// module's name, `threading.Event()`, is left out, since its module may lie outside the tree), sorted by name: a call on
// `self.engine` in any of the class's methods is a call of that type's method. An attribute assigned anywhere
// else in the class's methods (another method, a nested function, `+=`, a tuple or loop target) holds values
// of no one type. `body` is the class's body.
std::vector<std::pair<std::string, std::string>> read_field_types(TSNode body, std::string_view source,
                                                                  const PythonFileNames& file);

// The names one function binds in its own scope, and the types its source states for some of them.
struct PythonFunctionScope {
  // Parameters other than self and cls, assignment, loop, with, except, walrus and import targets; names
  // declared global or nonlocal are not the function's own. Sorted.
  std::vector<std::string> locals;
  // Classes defined in the body, sorted.
  std::vector<std::string> classes;
  // A local bound exactly once, by a typed parameter or from a constructor call or a literal, with that
  // type's name. Sorted by name.
  std::vector<std::pair<std::string, std::string>> types;
  EnclosingClass enclosing;
  // The functions nested in this one, and the names the functions around it bind. Sorted.
  std::vector<std::string> closure_names;

  bool is_local(std::string_view name) const;
  bool is_closure_name(std::string_view name) const;
  bool is_class(std::string_view name) const;
  std::string_view type_of(std::string_view name) const;  // empty when unknown
};

// The classes and values a module binds outside function and class bodies, and its import bindings.
PythonFileNames read_file_names(TSNode root, std::string_view source, PythonImportBindings imports);

// The type an expression's own syntax states: a literal's built-in type ("str", "bytes", "int", "float",
// "list", "dict", "set", "tuple"), or the class a constructor call names (a class of the file or of the body,
// or an imported name written as a class name, capitalised); empty otherwise.
std::string stated_value_type(TSNode value, std::string_view source, const PythonFileNames& file,
                              const std::vector<std::string>& body_classes);

// The type name a parameter annotation states, for a receiver: quotes removed, Optional[T] and `T | None`
// read as T, generic arguments dropped ("list[int]" gives "list"); empty for a union of several types.
std::string annotated_type_name(std::string_view annotation);

}  // namespace vantrel::ingest::python
