// Test-only module `_binding_probe`: one function per parameter table of the vantrel module. Each binds its
// arguments exactly as the real function does and returns the converted values as a tuple in table order
// (None for a value left out, bytes for a path), so that tests see what the body would receive.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "binding/bind_arguments.hpp"
#include "binding/boundary.hpp"
#include "binding/python_ref.hpp"

namespace vantrel::py {
namespace {

PyObject* value_object(const ArgumentValue& value) {
  struct Visitor {
    PyObject* operator()(std::monostate) const { Py_RETURN_NONE; }
    PyObject* operator()(const std::filesystem::path& path) const {
      return PyBytes_FromStringAndSize(path.native().data(), static_cast<Py_ssize_t>(path.native().size()));
    }
    PyObject* operator()(const std::string& text) const {
      return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    }
    PyObject* operator()(bool flag) const { return PyBool_FromLong(flag); }
    PyObject* operator()(std::uint64_t count) const { return PyLong_FromUnsignedLongLong(count); }
    PyObject* operator()(BorrowedObject borrowed) const { return Py_NewRef(borrowed.object); }
    PyObject* operator()(const std::vector<std::string>& texts) const {
      PythonRef list(PyList_New(0));
      for (const std::string& text : texts) {
        PythonRef item((*this)(text));
        if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
      }
      return list.release();
    }
  };
  return std::visit(Visitor{}, value);
}

template <const Signature& signature>
PyObject* probe(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  std::vector<ArgumentValue> values(signature.parameters.size());
  if (!bind_arguments(signature, args, nargs, kwnames, values)) return nullptr;
  PythonRef tuple(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
  if (!tuple) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = value_object(values[i]);
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item);
  }
  return tuple.release();
}

// Raises a fault inside a guarded body, as a broken invariant would.
PyObject* fault(PyObject*, PyObject*) {
  return call_guarded([]() -> PyObject* { throw std::logic_error("internal error: entered unreachable code"); });
}

template <const Signature& signature>
constexpr PyMethodDef probe_method(const char* name) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe<signature>)),
          METH_FASTCALL | METH_KEYWORDS, nullptr};
}

PyMethodDef methods[] = {
    probe_method<kBuildSignature>("build"),
    probe_method<kRepoTreeSignature>("repo_tree"),
    probe_method<kReadManifestSignature>("read_manifest"),
    probe_method<kLanguageForPathSignature>("language_for_path"),
    probe_method<kRunCliSignature>("_run_cli"),
    probe_method<kRunMcpServerSignature>("_run_mcp_server"),
    {"fault", fault, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef definition = {PyModuleDef_HEAD_INIT, "_binding_probe", nullptr, 0, methods,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace vantrel::py

PyMODINIT_FUNC PyInit__binding_probe(void) { return PyModule_Create(&vantrel::py::definition); }
