#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantrel::py {

extern const char kReadManifestDoc[];

// read_manifest(project_root): the project manifest at the root as a dict, or None.
PyObject* read_manifest(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace vantrel::py
