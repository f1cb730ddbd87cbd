#pragma once

#include <expected>
#include <string_view>

#include "cli_error.hpp"
#include "command_line/cli_records.hpp"
#include "param/query_params.hpp"

// The values a query's `$name` placeholders are bound to, from `--params JSON` (one object) and each
// `--param NAME=VALUE`. A value is JSON when it reads as JSON (`3`, `true`, `null`, `[1, 2]`, `"x"`, a tagged
// `{"$date": ...}`), and the text itself otherwise, so `--param name=parse` binds the string "parse".
namespace vantrel::cli {

// Every parameter the command line names, or why they cannot be bound: a name given twice, or a value the
// engine's parameter conversion refuses (an integer past 64 bits, a malformed tagged value).
std::expected<tessel::param::QueryParams, CliError> query_parameters(const QueryArgs& args);

}  // namespace vantrel::cli
