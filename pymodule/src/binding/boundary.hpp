#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace vantrel::py {

// The exception type of faults (broken internal invariants) that reach the module boundary. It derives from
// BaseException, not Exception, so that a handler for Exception does not swallow a fault. Created on first
// use and kept for the life of the process; null with an exception set when it cannot be created.
PyObject* panic_type();

// Raises the panic type with `message`.
void raise_panic(std::string_view message);

// Raises RuntimeError with `message`.
void raise_runtime_error(std::string_view message);

// "<qualified type name>: <text>" of the exception being handled, which it clears.
std::string describe_pending_exception();

// Runs a function body so that no C++ exception unwinds into the interpreter: an exhausted allocation becomes
// MemoryError, as it does for the interpreter's own allocations, and any other fault the panic type.
template <typename Body>
PyObject* call_guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& fault) {
    raise_panic(fault.what());
  } catch (...) {
    raise_panic("internal error: unknown fault");
  }
  return nullptr;
}

}  // namespace vantrel::py
