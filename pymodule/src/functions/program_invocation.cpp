/*
 * Runs the callable without the interpreter lock, then turns its outcome into a process exit, an
 * exception or None.
 */
#include "functions/program_invocation.hpp"

#include <cstdio>
#include <cstdlib>

#include "binding/boundary.hpp"
#include "binding/interpreter_lock.hpp"

namespace vantrel::py {

PyObject* run_program_invocation(const std::function<cli::Invocation()>& invoke) {
  std::expected<void, cli::CliError> result;
  {
    ReleasedInterpreterLock released;
    cli::Invocation invocation = invoke();
    if (invocation.exit_status) {
      std::fflush(nullptr);
      std::exit(*invocation.exit_status);
    }
    // The result outlives the block because the Python exception may only be raised once the lock
    // is held again.
    result = std::move(invocation.result);
  }
  if (!result) {
    raise_runtime_error(result.error().chain_text());
    return nullptr;
  }
  Py_RETURN_NONE;
}

}  // namespace vantrel::py
