#include "binding/bind_arguments.hpp"

#include <string>

#include "binding/convert_argument.hpp"
#include "binding/python_ref.hpp"

namespace vantrel::py {
namespace {

// The function's name as the interpreter's binding errors show it: "name()".
std::string shown(const Signature& signature) { return std::string(signature.function) + "()"; }

bool binding_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return false;
}

// Attaches "while processing '<name>'" to the exception being raised.
void add_processing_note(const char* name) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr) {
    const std::string note = std::string("while processing '") + name + "'";
    PythonRef added(PyObject_CallMethod(value, "add_note", "s", note.c_str()));
    if (!added) PyErr_Clear();  // a failing note must not replace the conversion's own error
    if (traceback != nullptr) PyException_SetTraceback(value, traceback);
  }
  PyErr_Restore(type, value, traceback);
}

// The index of the parameter named `keyword`, or -1.
Py_ssize_t parameter_index(const Signature& signature, PyObject* keyword) {
  for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
    if (PyUnicode_CompareWithASCIIString(keyword, signature.parameters[i].name) == 0) {
      return static_cast<Py_ssize_t>(i);
    }
  }
  return -1;
}

}  // namespace

bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<ArgumentValue> values) {
  constexpr Py_ssize_t kPositional = 1;  // only the first parameter may be given by position
  const Py_ssize_t given = PyVectorcall_NARGS(nargs);
  if (given > kPositional) {
    return binding_error(shown(signature) + " takes " + std::to_string(kPositional) + " positional arguments but " +
                         std::to_string(given) + (given == 1 ? " was" : " were") + " given");
  }
  std::vector<PyObject*> bound(signature.parameters.size(), nullptr);
  for (Py_ssize_t i = 0; i < given; ++i) bound[static_cast<std::size_t>(i)] = args[i];
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
    const Py_ssize_t index = parameter_index(signature, keyword);
    if (index < 0) {
      const char* name = PyUnicode_AsUTF8(keyword);
      if (name == nullptr) return false;
      return binding_error(shown(signature) + " got an unexpected keyword argument '" + name + "'");
    }
    if (bound[static_cast<std::size_t>(index)] != nullptr) {
      return binding_error(shown(signature) + " got multiple values for argument '" +
                           signature.parameters[static_cast<std::size_t>(index)].name + "'");
    }
    bound[static_cast<std::size_t>(index)] = args[given + k];
  }
  if (bound[0] == nullptr) {
    return binding_error(shown(signature) + " missing 1 required positional argument: '" +
                         signature.parameters[0].name + "'");
  }
  for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
    const Parameter& parameter = signature.parameters[i];
    PyObject* value = bound[i];
    values[i] = std::monostate{};
    if (value == nullptr) continue;  // defaults are the callers' to apply
    // None leaves an optional parameter out, except for flags, which have no None.
    if (i > 0 && value == Py_None && parameter.kind != ArgumentKind::flag) continue;
    if (!convert_argument(value, parameter.kind, values[i])) {
      add_processing_note(parameter.name);
      return false;
    }
  }
  return true;
}

}  // namespace vantrel::py
