#pragma once

#include <cstdio>
#include <expected>
#include <functional>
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

// Runs `run` and ends it as the standalone program ends: a failed command's chain on `errors` as "error: <chain>"
// and exit_status_of as the status. A fault that escapes the command ends it the same way with status 1 instead
// of as a signal: an exhausted allocation as "error: out of memory", any other exception as "error: internal
// error: <what>".
int guarded_exit_status(const std::function<Invocation()>& run, std::FILE* errors);

// The whole standalone program: invoke_cli under guarded_exit_status, errors on standard error.
int run_program(std::span<const std::string> arguments);

}  // namespace vantrel::cli
