#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <functional>

namespace vantrel::py {

// Runs `work` without the interpreter lock, on a thread of its own, while the calling thread wakes every
// 50 ms to run Python's signal handlers: a blocked call would otherwise hold Ctrl-C until it ends. When a
// handler raises (KeyboardInterrupt), `cancel` is set, the call waits for `work` to notice it and end, and
// answers false with the handler's exception set. A thread that cannot start runs `work` on the calling
// thread, without the checks. `work` touches no Python object; what it throws is thrown again here.
bool run_interruptible(const std::function<void()>& work, std::atomic<bool>& cancel);

}  // namespace vantrel::py
