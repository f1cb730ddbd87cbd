#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantrel::py {

// Owns one strong reference to a Python object (or none) and releases it at the end of its scope.
class PythonRef {
 public:
  PythonRef() = default;
  explicit PythonRef(PyObject* owned) : object_(owned) {}
  PythonRef(const PythonRef&) = delete;
  PythonRef& operator=(const PythonRef&) = delete;
  PythonRef(PythonRef&& other) noexcept : object_(other.release()) {}
  PythonRef& operator=(PythonRef&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = other.release();
    }
    return *this;
  }
  ~PythonRef() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  PyObject* release() {
    PyObject* object = object_;
    object_ = nullptr;
    return object;
  }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_ = nullptr;
};

}  // namespace vantrel::py
