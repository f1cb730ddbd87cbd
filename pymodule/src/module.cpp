// The native extension module `vantrel`: multi-phase initialisation, no per-module state, and an execution
// step that adds `__version__` and the module functions, recording each name in `__all__`.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

#include "module_functions.hpp"
#include "release_version.hpp"

namespace vantrel::py {
namespace {

constexpr const char* kModuleDoc =
    "Native extension module of vantrel.\n\n"
    "The build places this module at `vantrel.vantrel`; the package `vantrel/__init__.py` re-exports\n"
    "everything it lists in `__all__`.";

// Appends `name` to the module's `__all__` (created on first use) and sets the attribute. Steals `value`.
int add_exported(PyObject* module, const char* name, PyObject* value) {
  // Accepting null lets callers pass the result of a creating call directly: the exception that
  // call set is passed on.
  if (value == nullptr) return -1;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    // Only a missing `__all__` leads to a new list; any other look-up error is propagated.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
      Py_DECREF(value);
      return -1;
    }
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) < 0) {
      Py_XDECREF(all);
      Py_DECREF(value);
      return -1;
    }
  }
  PyObject* py_name = PyUnicode_FromString(name);
  // The list takes its own reference to the name, so both local references are dropped whether or
  // not the append worked.
  int appended = py_name == nullptr ? -1 : PyList_Append(all, py_name);
  Py_XDECREF(py_name);
  Py_DECREF(all);
  if (appended < 0) {
    Py_DECREF(value);
    return -1;
  }
  int set = PyObject_SetAttrString(module, name, value);
  // Setting the attribute took a separate reference, so the stolen one is released on success and
  // on failure alike.
  Py_DECREF(value);
  return set;
}

// Runs once for each module object created; -1 makes the import fail with the pending exception.
// `__version__` goes first, so `__all__` starts with it and the functions follow in table order.
int exec_module(PyObject* module) {
  const std::string_view version = release_version();
  if (add_exported(module, "__version__", PyUnicode_FromStringAndSize(version.data(), static_cast<Py_ssize_t>(version.size()))) < 0) {
    return -1;
  }
  PyObject* module_name = PyModule_GetNameObject(module);
  if (module_name == nullptr) return -1;
  for (PyMethodDef& method : module_functions()) {
    // The function object keeps a pointer to `method`, so the table must outlive it. The module
    // name becomes the function's `__module__`.
    PyObject* function = PyCMethod_New(&method, module, module_name, nullptr);
    if (add_exported(module, method.ml_name, function) < 0) {
      Py_DECREF(module_name);
      return -1;
    }
  }
  Py_DECREF(module_name);
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

// The method table is null because the execution step adds the functions itself, which is also how
// their names reach `__all__`.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "vantrel",
    kModuleDoc,
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace vantrel::py

// Returns the definition and not a finished module: the import machinery creates the module from
// it and then runs the slots.
PyMODINIT_FUNC PyInit_vantrel(void) { return PyModuleDef_Init(&vantrel::py::module_definition); }
