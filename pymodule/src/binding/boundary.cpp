#include "binding/boundary.hpp"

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

}  // namespace vantrel::py
