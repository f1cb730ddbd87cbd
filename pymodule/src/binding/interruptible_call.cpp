#include "binding/interruptible_call.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "binding/interpreter_lock.hpp"

namespace vantrel::py {

namespace {

constexpr std::chrono::milliseconds kSignalCheckInterval{50};

// Whether `work` has ended, told under a lock so that the waiting thread cannot miss it.
struct Completion {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  // A fault of `work`, carried to the calling thread, where the module's boundary catches it.
  std::exception_ptr fault;
};

}  // namespace

bool run_interruptible(const std::function<void()>& work, std::atomic<bool>& cancel) {
  Completion completion;
  std::thread worker;
  try {
    worker = std::thread([&] {
      std::exception_ptr fault;
      try {
        work();
      } catch (...) {
        fault = std::current_exception();
      }
      std::lock_guard lock(completion.mutex);
      completion.fault = fault;
      completion.done = true;
      completion.ended.notify_all();
    });
  } catch (const std::system_error&) {
    ReleasedInterpreterLock released;
    work();
    return true;
  }
  bool raised = false;
  PyThreadState* state = PyEval_SaveThread();
  {
    std::unique_lock lock(completion.mutex);
    while (!completion.ended.wait_for(lock, kSignalCheckInterval, [&] { return completion.done; })) {
      if (raised) continue;
      lock.unlock();
      // Handlers run only on the main thread with the lock held; elsewhere this finds nothing to do.
      PyEval_RestoreThread(state);
      raised = PyErr_CheckSignals() != 0;
      state = PyEval_SaveThread();
      if (raised) cancel.store(true, std::memory_order_relaxed);
      lock.lock();
    }
  }
  worker.join();
  PyEval_RestoreThread(state);
  if (completion.fault) std::rethrow_exception(completion.fault);
  return !raised;
}

}  // namespace vantrel::py
