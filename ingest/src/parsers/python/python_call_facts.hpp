#pragma once

// What a Python call site's own source says about the name it calls through (see CallSite::binding and
// CallSite::receiver_type).

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <string_view>

#include "parsers/python/python_call_scope.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::python {

// The names a call sees besides the file's and its function's: lambda parameters and comprehension
// variables of the lambdas and comprehensions around it.
using InnerNames = std::span<const std::string>;

// Sets the binding and receiver type of `site`, the call whose called expression is `callee`.
// - A plain name bound in the function (or an enclosing lambda or comprehension) is a local value; a class of
//   the body or of the file (not bound locally) is a class name.
// - A method of `self`/`cls` has the enclosing class as receiver, `super()` its first base; a literal, a
//   constructor call, a typed or once-constructed local, or a class named directly states its own type.
// - A method reached through an attribute or item of a local value (`self.items.add()`, `rows[0].strip()`)
//   goes through a value of the function whose type the source does not state: a local value.
void describe_call(CallSite& site, TSNode callee, std::string_view source, const PythonFunctionScope& scope,
                   const PythonFileNames& file, InnerNames inner);

}  // namespace vantrel::ingest::python
