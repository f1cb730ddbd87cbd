#pragma once

#include "binding/parameters.hpp"

namespace vantrel::py {

// Binds fast-call arguments (positional values, then keywords by name) against `signature` and converts each
// bound value by its kind, in table order, into `values` (one slot per parameter). On failure returns false
// with a Python exception set: a TypeError in the interpreter's wording for a binding fault, or the
// conversion's own exception with the note "while processing '<name>'" attached.
bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<ArgumentValue> values);

}  // namespace vantrel::py
