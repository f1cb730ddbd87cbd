/*
 * Carries errors across the module boundary both ways: C++ messages become Python exceptions, and
 * a pending Python exception becomes one line of text. raise_panic takes its class from
 * panic_type, so every fault shares one type object. All of it touches interpreter state and needs
 * the interpreter lock.
 */
#include "binding/boundary.hpp"

#include "binding/python_ref.hpp"

namespace vantrel::py {

PyObject* panic_type() {
  // Created under the interpreter lock, which every caller holds; a failed creation is retried next time.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    type = PyErr_NewExceptionWithDoc("vantrel.PanicException",
                                     "A fault inside vantrel: a broken internal invariant, never a user error.",
                                     PyExc_BaseException, nullptr);
  }
  return type;
}

void raise_panic(std::string_view message) {
  PyObject* type = panic_type();
  if (type == nullptr) return;  // the creation's own exception stays set
  PyErr_SetString(type, std::string(message).c_str());
}

void raise_runtime_error(std::string_view message) {
  PyErr_SetString(PyExc_RuntimeError, std::string(message).c_str());
}

// With nothing pending the result is "<unknown>: <NULL>", since PyObject_Str accepts null.
std::string describe_pending_exception() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  // PyErr_Fetch hands over three references, which these owners release on return.
  PythonRef owned_type(type);
  PythonRef owned_value(value);
  PythonRef owned_traceback(traceback);
  std::string type_name = "<unknown>";
  if (type != nullptr && PyType_Check(type)) {
    if (PythonRef name{PyType_GetQualName(reinterpret_cast<PyTypeObject*>(type))}; name) {
      if (const char* text = PyUnicode_AsUTF8(name.get())) type_name = text;
    }
  }
  std::string message = "<exception str() failed>";
  if (PythonRef text{PyObject_Str(value)}; text) {
    if (const char* utf8 = PyUnicode_AsUTF8(text.get())) message = utf8;
  }
  // Reading the name or calling str() can raise in turn; that second exception is dropped too.
  PyErr_Clear();
  return type_name + ": " + message;
}

}  // namespace vantrel::py
