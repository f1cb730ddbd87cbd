#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantrel::py {

extern const char kRunCliDoc[];

// _run_cli(argv, *, embedder=None): runs the command line in-process; None on success, RuntimeError on failure, and the
// process ends on a usage error, --help or --version.
PyObject* run_cli(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace vantrel::py
