#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>

namespace vantrel::py {

// The method records of the module functions, in the order the module adds them (and lists them in
// `__all__`). The records live for the life of the process, as CPython requires.
std::span<PyMethodDef> module_functions();

}  // namespace vantrel::py
