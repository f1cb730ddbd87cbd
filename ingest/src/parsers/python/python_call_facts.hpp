#pragma once

// A Python call site as the resolver reads it: the name it calls through, and what the caller's own source
// says about that name (see CallSite::binding and CallSite::receiver_type).

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "parsers/python/python_call_scope.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::python {

// The names a call sees besides the file's and its function's: lambda parameters and comprehension
// variables of the lambdas and comprehensions around it.
using InnerNames = std::span<const std::string_view>;

// The call site of the called expression `callee`, or nothing for one that names no function (a subscript, a
// lambda, a call of a call).
// - A plain name is the target as written. Bound in the function (or an enclosing lambda or comprehension)
//   or to a value at the module's top level, it is a local value; a class of the body or of the file is a
//   class name.
//   A name nothing in the file binds is a built-in: a local value too, for it is no project function. Any
//   other plain name is looked up in module scope.
// - `h.name` keeps its head. `self`/`cls` in a method have the enclosing class as receiver type, a local or a
//   class whose type the source states has that type, a built-in head is its own type (dict.fromkeys);
//   another local is a local value.
// - A method of an expression whose type the source states (a literal, a constructor call, `super()` of a
//   class with a base) is written on that type: `"-".join` gives str.join, `Foo().run` gives Foo.run.
// - A dotted chain of names whose head is no value (a module, a class) is the whole chain: os.path.join.
// - A method of any other expression (an attribute or item of a value, a call's result) goes through a value
//   whose type the source does not state: a local value, under the method's name alone.
std::optional<CallSite> describe_call(TSNode callee, std::uint32_t line, std::string_view source,
                                      const PythonFunctionScope& scope, const PythonFileNames& file, InnerNames inner);

}  // namespace vantrel::ingest::python
