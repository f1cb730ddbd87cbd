#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server_cli.hpp"

// `--selftest`: starts a second copy of the server with the same options, speaks MCP to it as an agent host
// would, and prints one line per check and a verdict on standard output. It serves nothing itself.
namespace tessel::mcp {

enum class SelftestOutcome { pass, fail, note };

struct SelftestCheck {
  std::string name;
  SelftestOutcome outcome = SelftestOutcome::note;
  std::string detail;
};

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

// The text of a `tools/call` result, or a short failure text when the result is an error or carries no text.
std::expected<std::string, std::string> tool_result_text(const nlohmann::json& result);

// The first non-blank line, trimmed and cut to 100 characters; empty for an all-blank text.
std::string first_meaningful_line(std::string_view text);

// The checks that look only at the tool list and the `cypher_query` answer, in report order.
SelftestCheck graph_tools_check(const std::vector<std::string>& tool_names);
SelftestCheck github_tools_check(const std::vector<std::string>& tool_names);
// The "graph hydrates" judgement of a `cypher_query` result.
SelftestCheck graph_hydrates_check(const nlohmann::json& result);

// Prints the report on `out`; the error is the FAILED verdict.
std::expected<void, std::string> print_selftest_report(const std::vector<SelftestCheck>& checks, std::FILE* out);

// The whole self-test; `argv[0]` is the program name.
std::expected<void, std::string> run_selftest(const Cli& cli, std::span<const std::string> argv);

}  // namespace tessel::mcp
