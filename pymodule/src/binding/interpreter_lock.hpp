#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vantrel::py {

// Holds the interpreter lock released for its scope; the lock is taken back however the scope ends. While
// it is released, no Python object may be touched.
class ReleasedInterpreterLock {
 public:
  ReleasedInterpreterLock() : state_(PyEval_SaveThread()) {}
  ReleasedInterpreterLock(const ReleasedInterpreterLock&) = delete;
  ReleasedInterpreterLock& operator=(const ReleasedInterpreterLock&) = delete;
  ~ReleasedInterpreterLock() { PyEval_RestoreThread(state_); }

 private:
  PyThreadState* state_;
};

// Holds the interpreter lock for its scope, on a thread that may hold none (a statement thread calling back
// into Python); released however the scope ends.
class TakenInterpreterLock {
 public:
  TakenInterpreterLock() : state_(PyGILState_Ensure()) {}
  TakenInterpreterLock(const TakenInterpreterLock&) = delete;
  TakenInterpreterLock& operator=(const TakenInterpreterLock&) = delete;
  ~TakenInterpreterLock() { PyGILState_Release(state_); }

 private:
  PyGILState_STATE state_;
};

}  // namespace vantrel::py
