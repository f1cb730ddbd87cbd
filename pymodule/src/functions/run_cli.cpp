#include "functions/run_cli.hpp"

#include <memory>
#include <string>
#include <vector>

#include "binding/bound_call.hpp"
#include "cli_entry.hpp"
#include "functions/program_invocation.hpp"
#include "functions/python_embedder.hpp"
#include "graph/engine/embedder.hpp"
#include "graph/engine/engine.hpp"

namespace vantrel::py {

const char kRunCliDoc[] =
    "_run_cli(argv, *, embedder=None)\n--\n\n"
    "Run the shared `vantrel` CLI in-process and block until it exits.\n\n"
    "The standalone `vantrel-cli` program and the `vantrel` console script call the same\n"
    "library code. `argv` excludes the program name, which is put in front here; the Python\n"
    "side only formats console-script errors, and all command behaviour stays in this module.\n"
    "`embedder` (an object with `dimension` and `embed(texts)`, optionally `load()`, `release()` and\n"
    "`model_name`) embeds the query texts of the statements this call runs.";

PyObject* run_cli(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bound_call<2>(kRunCliSignature, args, nargs, kwnames, [](auto& values) -> PyObject* {
    std::vector<std::string> arguments{cli::kProgramName};
    for (std::string& argument : std::get<std::vector<std::string>>(values[0])) arguments.push_back(std::move(argument));
    // Made and dropped with the interpreter lock held; the engine only borrows it while the call runs.
    std::shared_ptr<tessel::graph::engine::EmbedderHolder> embedder;
    if (const auto* model = std::get_if<BorrowedObject>(&values[1])) {
      embedder = python_embedder_holder(model->object);
      if (!embedder) return nullptr;
    }
    return run_program_invocation([&arguments, &embedder] {
      // One engine per call, as the standalone program has one per process: a call is one invocation.
      tessel::graph::engine::Engine engine;
      engine.set_embedder(embedder);
      return cli::invoke_cli(arguments, engine);
    });
  });
}

}  // namespace vantrel::py
