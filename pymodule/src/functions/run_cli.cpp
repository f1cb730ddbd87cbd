#include "functions/run_cli.hpp"

#include <string>
#include <vector>

#include "binding/bound_call.hpp"
#include "cli_entry.hpp"
#include "functions/program_invocation.hpp"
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
    return run_program_invocation([&arguments] {
      // One engine per call, as the standalone program has one per process: a call is one invocation.
      tessel::graph::engine::Engine engine;
      return cli::invoke_cli(arguments, engine);
    });
  });
}

}  // namespace vantrel::py
