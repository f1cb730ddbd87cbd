/*
 * Turns the Python arguments into a command line and an optional embedder constructor, then hands
 * both to the shared invocation runner, which blocks until the server returns. Everything that
 * needs the interpreter is prepared before that runner releases the lock.
 */
#include "functions/run_mcp_server.hpp"

#include <string>
#include <vector>

#include "binding/bound_call.hpp"
#include "cli_entry.hpp"
#include "functions/program_invocation.hpp"
#include "functions/python_embedder.hpp"

namespace vantrel::py {

const char kRunMcpServerDoc[] =
    "_run_mcp_server(argv, *, embedder_host=None)\n--\n\n"
    "Run the graph MCP server in-process on standard input and output until the input ends.\n\n"
    "The standalone `tessel-mcp-server` and `vantrel-mcp` programs call the same library code. `argv`\n"
    "excludes the program name, which is put in front here; a start-up failure is raised as RuntimeError.\n"
    "`embedder_host` (a callable) constructs the embedder that the manifest's `extensions.embedder` asks\n"
    "for: it is called with that block as JSON text, on first use or at start-up for `load: eager`, and\n"
    "again after an idle unload, and returns an object with `dimension` and `embed(texts)` (optionally\n"
    "`load()`, `release()` and `model_name`).";

PyObject* run_mcp_server(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bound_call<2>(kRunMcpServerSignature, args, nargs, kwnames, [](auto& values) -> PyObject* {
    std::vector<std::string> arguments{"vantrel-mcp"};
    for (std::string& argument : std::get<std::vector<std::string>>(values[0])) arguments.push_back(std::move(argument));
    // Stays empty when no host object was given.
    tessel::graph::engine::EmbedderConstructor host;
    if (const auto* given = std::get_if<BorrowedObject>(&values[1])) {
      // Checked here, so that a wrong type raises a TypeError before the server starts and not
      // when an embedder is first needed.
      if (PyCallable_Check(given->object) == 0) {
        PyErr_Format(PyExc_TypeError, "embedder_host must be callable, not %.200s", Py_TYPE(given->object)->tp_name);
        return nullptr;
      }
      // The argument is only borrowed, but the constructor takes its own reference to the callable
      // and drops it under the lock, on whichever thread that happens.
      host = python_embedder_constructor(given->object);
    }
    // The server answers requests on threads of its own for as long as the input lasts; only the embedder host
    // and the models it makes touch the interpreter, each call taking its lock.
    return run_program_invocation([&arguments, &host] { return cli::invoke_mcp_server(arguments, std::move(host)); });
  });
}

}  // namespace vantrel::py
