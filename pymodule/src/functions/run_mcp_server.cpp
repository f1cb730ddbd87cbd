#include "functions/run_mcp_server.hpp"

#include <string>
#include <vector>

#include "binding/bound_call.hpp"
#include "cli_entry.hpp"
#include "functions/program_invocation.hpp"

namespace vantrel::py {

const char kRunMcpServerDoc[] =
    "_run_mcp_server(argv)\n--\n\n"
    "Run the graph MCP server in-process on standard input and output until the input ends.\n\n"
    "The standalone `tessel-mcp-server` and `vantrel-mcp` programs call the same library code. `argv`\n"
    "excludes the program name, which is put in front here; a start-up failure is raised as RuntimeError.";

PyObject* run_mcp_server(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return bound_call<1>(kRunMcpServerSignature, args, nargs, kwnames, [](auto& values) -> PyObject* {
    std::vector<std::string> arguments{"vantrel-mcp"};
    for (std::string& argument : std::get<std::vector<std::string>>(values[0])) arguments.push_back(std::move(argument));
    // The server answers requests on threads of its own for as long as the input lasts; none of them touches
    // the interpreter.
    return run_program_invocation([&arguments] { return cli::invoke_mcp_server(arguments); });
  });
}

}  // namespace vantrel::py
