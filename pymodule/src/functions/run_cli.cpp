#include "functions/run_cli.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binding/bound_call.hpp"
#include "binding/interpreter_lock.hpp"
#include "cli_entry.hpp"
#include "graph/engine/engine.hpp"

namespace vantrel::py {

const char kRunCliDoc[] =
    "_run_cli(argv)\n--\n\n"
    "Run the shared `vantrel` CLI in-process and block until it exits.\n\n"
    "The standalone `vantrel-cli` program and the `vantrel` console script call the same\n"
    "library code. `argv` excludes the program name, which is put in front here; the Python\n"
    "side only formats console-script errors, and all command behaviour stays in this module.";

PyObject* run_cli(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bound_call<1>(kRunCliSignature, args, nargs, kwnames, [](auto& values) -> PyObject* {
    std::vector<std::string> arguments{cli::kProgramName};
    for (std::string& argument : std::get<std::vector<std::string>>(values[0])) arguments.push_back(std::move(argument));
    std::expected<void, cli::CliError> result;
    {
      ReleasedInterpreterLock released;
      // One engine per call, as the standalone program has one per process: a call is one invocation.
      tessel::graph::engine::Engine engine;
      cli::Invocation invocation = cli::invoke_cli(arguments, engine);
      if (invocation.exit_status) {
        // Help, version and usage errors end the process here, as a command-line program would.
        std::fflush(nullptr);
        std::exit(*invocation.exit_status);
      }
      result = std::move(invocation.result);
    }
    if (!result) {
      raise_runtime_error(result.error().chain_text());
      return nullptr;
    }
    Py_RETURN_NONE;
  });
}

}  // namespace vantrel::py
