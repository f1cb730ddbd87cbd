#pragma once

#include "binding/parameters.hpp"

namespace vantrel::py {

// Converts one Python value by `kind`. On failure returns false with the conversion's exception set (TypeError,
// OverflowError or UnicodeEncodeError); the caller attaches the parameter's note.
bool convert_argument(PyObject* value, ArgumentKind kind, ArgumentValue& out);

}  // namespace vantrel::py
