#pragma once

#include <expected>
#include <span>
#include <string>

#include "server_cli.hpp"

// The graph MCP server from its options to the end of its input: assembly, the start-up graph, the tools,
// then JSON-RPC lines on two file descriptors until the client closes its side.
namespace tessel::mcp {

struct StdioEndpoints {
  int input_fd = 0;
  int output_fd = 1;
};

// Fails, before anything is written to the output, when the start-up cannot complete; the text is the error
// chain. Returns once the input has ended and the requests in flight are answered.
std::expected<void, std::string> serve_graph_mcp_stdio(const Cli& cli, StdioEndpoints endpoints = {});

// What the program does with its parsed options: the self-test when asked for, else serving on standard input and
// output. `argv` is the whole argument vector, the program name first.
std::expected<void, std::string> run_graph_mcp_server(const Cli& cli, std::span<const std::string> argv);

}  // namespace tessel::mcp
