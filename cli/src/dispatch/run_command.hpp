#pragma once

#include <cstdio>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli_entry.hpp"
#include "cli_error.hpp"
#include "command_line/argument_parser.hpp"
#include "command_line/cli_records.hpp"

namespace vantrel::cli {

// Runs one parsed invocation with `engine`'s caches and pools. It never ends the process; every failure comes
// back as a value. With `held`, a query that answered from an in-memory graph hands the graph over there
// instead of freeing it.
std::expected<void, CliError> run_command(const Cli& cli, tessel::graph::engine::Engine& engine,
                                          std::shared_ptr<const void>* held = nullptr);

// Prints what the parser has to say (help and version on standard output, a usage error on standard error) and
// the invocation that ends the process with the parser's status.
Invocation stopped_invocation(const command_line::ParseStop& stop);

// The exit status a standalone program gives an invocation: the parser's, 0 on success, 3 for the
// `--require-fresh` refusal, 1 for any other failure.
int exit_status_of(const Invocation& invocation);

// Runs `run` and ends it as the standalone program ends: a failed command's chain on `errors` as "error: <chain>"
// and exit_status_of as the status. A fault that escapes the command ends it the same way with status 1 instead
// of as a signal: an exhausted allocation as "error: out of memory", any other exception as "error: internal
// error: <what>".
int guarded_exit_status(const std::function<Invocation()>& run, std::FILE* errors);


}  // namespace vantrel::cli
