#pragma once

#include <array>

#include "binding/bind_arguments.hpp"
#include "binding/boundary.hpp"

namespace vantrel::py {

// The frame of every module function: bind and convert the arguments against the function's table, then run
// the body on the converted values, with faults caught at the boundary from the first copied argument on.
// `Count` is the table's length.
template <std::size_t Count, typename Body>
PyObject* bound_call(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     Body&& body) {
  return call_guarded([&]() -> PyObject* {
    std::array<ArgumentValue, Count> values;
    if (!bind_arguments(signature, args, nargs, kwnames, values)) return nullptr;
    return body(values);
  });
}

}  // namespace vantrel::py
