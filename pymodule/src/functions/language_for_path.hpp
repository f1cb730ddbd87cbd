#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantrel::py {

extern const char kLanguageForPathDoc[];

// language_for_path(path): the language name for a path's extension, or None.
PyObject* language_for_path(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace vantrel::py
