#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "cli_error.hpp"
#include "command_line/cli_records.hpp"

namespace vantrel::cli {

// Runs one parsed invocation. It never ends the process; every failure comes back as a value.
std::expected<void, CliError> run_command(const Cli& cli);

// What became of a whole argument vector: the parser stopped it (help, version or a usage error, already
// printed; the process is expected to end with `exit_status`), or the command ran with `result`.
struct Invocation {
  std::optional<int> exit_status;
  std::expected<void, CliError> result;
};

// Parses `arguments` (the first is the program name), prints what the parser has to say, and runs the command.
Invocation invoke_cli(std::span<const std::string> arguments);

// The exit status a standalone program gives an invocation: the parser's, 0 on success, 3 for the
// `--require-fresh` refusal, 1 for any other failure.
int exit_status_of(const Invocation& invocation);

}  // namespace vantrel::cli
