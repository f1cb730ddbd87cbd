#pragma once

#include <expected>
#include <memory>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/recipes/recipe_catalogue.hpp"
#include "graph/recipes/skill_record.hpp"
#include "embedder_extension.hpp"
#include "server_cli.hpp"
#include "tools/workspace_hooks.hpp"

// The graph MCP server from its options to the end of its input: assembly, the start-up graph, the tools,
// then JSON-RPC lines on two file descriptors until the client closes its side.
namespace tessel::mcp {

struct StdioEndpoints {
  int input_fd = 0;
  int output_fd = 1;
};

// What the embedding program adds to the server: the producer recipe catalogue, already read with the
// catalogue reader (none: the program has none), and the producer of graphs built from a directory, which
// watch mode serves (none: watch mode fails at start-up with the missing-hooks text), and the read-only pin: a
// program that sets it gets a server that never accepts writes, whatever the options and the manifest ask.
// A program running inside a Python interpreter may hand in the host that constructs the manifest's embedder.
struct ServerExtensions {
  std::optional<graph::recipes::RecipeCatalogue> recipes;
  std::vector<graph::recipes::SkillRecord> skills;  // offered beside the server's own skill documents
  std::shared_ptr<const tools::WorkspaceGraphHooks> workspace_graph;
  // Without a judge, a served file is never judged against its source.
  tools::FreshnessProbe freshness;
  bool read_only = false;
  std::shared_ptr<PythonEmbedderHost> embedder_host;
};

// How the server's worker threads run: how many answer tool calls at once (none: the transport's default) and
// the stack each is given (0: the platform's default for new threads).
struct RunSettings {
  std::optional<std::size_t> workers;
  std::size_t worker_stack_bytes = 0;
};

// Fails, before anything is written to the output, when the start-up cannot complete; the text is the error
// chain. Returns once the input has ended and the requests in flight are answered.
std::expected<void, std::string> serve_graph_mcp_stdio(const Cli& cli, StdioEndpoints endpoints = {},
                                                       const ServerExtensions& extensions = {},
                                                       const RunSettings& run = {});

// What the program does with its parsed options: the self-test when asked for, else serving on standard input and
// output. `argv` is the whole argument vector, the program name first.
std::expected<void, std::string> run_graph_mcp_server(const Cli& cli, std::span<const std::string> argv,
                                                      const ServerExtensions& extensions = {},
                                                      const RunSettings& run = {});

}  // namespace tessel::mcp
