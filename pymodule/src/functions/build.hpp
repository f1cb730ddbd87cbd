#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantrel::py {

extern const char kBuildDoc[];
extern const char kRepoTreeDoc[];

// build(src_dir, *, save_to=None, ...): the code graph of a working tree as a tessel.KnowledgeGraph.
PyObject* build(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// repo_tree(repo, *, ...): the code graph of a cloned repository.
PyObject* repo_tree(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace vantrel::py
