#pragma once

#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "selftest_checks.hpp"
#include "server_cli.hpp"

// `--selftest`: starts a second copy of the server with the same options, speaks MCP to it as an agent host
// would, and prints one line per check and a verdict on standard output. It serves nothing itself.
namespace tessel::mcp {

// The printed name of the operating mode the options select.
std::string selftest_mode_name(const Cli& cli);

// The child's options: `argv` without its program name and without the self-test's own options.
std::vector<std::string> selftest_child_arguments(std::span<const std::string> argv);

struct ChildCommand {
  std::string program;
  std::vector<std::string> leading_arguments;
};
// The command that starts the child: the JSON array of TESSEL_MCP_RESPAWN when it is set (`respawn`), else
// this process's own executable.
std::expected<ChildCommand, std::string> selftest_child_command(const char* respawn);

// Prints the report on `out`; the error is the FAILED verdict.
std::expected<void, std::string> print_selftest_report(const std::vector<SelftestCheck>& checks, std::FILE* out);

// The whole self-test; `argv[0]` is the program name.
std::expected<void, std::string> run_selftest(const Cli& cli, std::span<const std::string> argv);

}  // namespace tessel::mcp
