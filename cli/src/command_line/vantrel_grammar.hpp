#pragma once

#include <expected>
#include <span>
#include <string>

#include "command_line/argument_parser.hpp"
#include "cli_entry.hpp"
#include "command_line/cli_records.hpp"

namespace vantrel::cli {

// Turns the parser's matches into the parsed record with every default filled in.
Cli cli_from_matches(const command_line::Matches& matches);

// Parses a whole argument vector (`arguments[0]` is the program name).
std::expected<Cli, command_line::ParseStop> parse_vantrel_arguments(std::span<const std::string> arguments);

}  // namespace vantrel::cli
