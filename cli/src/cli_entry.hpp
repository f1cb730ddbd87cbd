#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli_error.hpp"
#include "graph/engine/embedder.hpp"

namespace tessel::graph::engine {
class Engine;
}

// The public entry of the `vantrel` command line: what the standalone program and the Python module's
// `_run_cli` call. Nothing else of the command line is meant to be reached from outside it.
namespace vantrel::cli {

// The name every message gives the program, whatever path it was started by.
inline constexpr const char* kProgramName = "vantrel";

// What became of a whole argument vector: the parser stopped it (help, version or a usage error, already
// printed; the process is expected to end with `exit_status`), or the command ran with `result`. `held` is
// what the command loaded and has no more use for once its answer is written (the in-memory graph a query
// answered from): dropping it frees it, and a program that ends now may leave it to the process's end.
struct Invocation {
  std::optional<int> exit_status;
  std::expected<void, CliError> result;
  std::shared_ptr<const void> held = {};
};

// Parses `arguments` (the first is the program name), prints what the parser has to say, and runs the command
// with `engine`'s caches and pools.
Invocation invoke_cli(std::span<const std::string> arguments, tessel::graph::engine::Engine& engine);

// The whole standalone program: its own engine, invoke_cli under guarded_exit_status, errors on standard
// error; the exit status. When the command leaves something `held`, the answer is already written: the
// process ends here with the status, its streams flushed, without taking apart what it held (freeing a graph
// of millions of records slot by slot costs a noticeable part of a one-shot query; the system takes the
// memory back whole).
int run_program(std::span<const std::string> arguments);

// The code-review graph MCP server (`vantrel-mcp`, the Python module's `_run_mcp_server`): composes the
// code-review extensions, parses the server's arguments (the first is the program name), prints what the
// parser has to say, and serves on standard input and output until the input ends. `embedder_host` (from a
// program inside a Python interpreter) constructs the embedder a manifest's `extensions.embedder` asks for.
Invocation invoke_mcp_server(std::span<const std::string> arguments,
                             tessel::graph::engine::EmbedderConstructor embedder_host = {});

// The same for the plain graph MCP server (`tessel-mcp-server`): no skill, recipe catalogue or graph builder
// of this system is added to what the served graph and the manifest bring.
Invocation invoke_plain_mcp_server(std::span<const std::string> arguments);

enum class McpProgram { plain, code_review };

// The malloc arenas of a standalone program whose `arguments` (the program name first) are given, on
// `parallelism` processors: four, or for the build command one per parser thread and one more, eight at the
// least.
int malloc_arena_limit(std::span<const std::string> arguments, unsigned parallelism);

// For the standalone programs, before anything else runs (the C library fixes the limit when a second thread
// first allocates): at most `malloc_arena_limit` malloc arenas, unless the user set MALLOC_ARENA_MAX. The C library gives every thread that allocates an arena of
// its own, up to eight per core, each reserving 64 MiB of address space; a load that starts a few dozen
// short-lived helpers reserved some gigabytes that way, and under an address-space ceiling the graph itself
// then found no room. A hosting Python process keeps its own settings: this is called only by the programs'
// main.
void limit_malloc_arenas(std::span<const std::string> arguments = {});

// For the standalone MCP servers, before anything else runs: small freed blocks are merged with their
// neighbours as they are freed instead of waiting on the C library's fast lists, unless the user set
// glibc.malloc.mxfast in GLIBC_TUNABLES. A hosting Python process keeps its own settings.
void merge_small_frees_at_once();

// A graph MCP server as a standalone program under guarded_exit_status; the exit status.
int run_mcp_program(std::span<const std::string> arguments, McpProgram program);

}  // namespace vantrel::cli
