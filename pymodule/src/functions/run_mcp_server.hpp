#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantrel::py {

extern const char kRunMcpServerDoc[];

// _run_mcp_server(argv): serves the graph MCP server on standard input and output until the input ends; None
// then, RuntimeError when it cannot start, and the process ends on a usage error, --help or --version.
PyObject* run_mcp_server(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace vantrel::py
