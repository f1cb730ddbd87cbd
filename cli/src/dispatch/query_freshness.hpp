#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "cli_error.hpp"
#include "freshness/fingerprint.hpp"

namespace vantrel::cli {

// The query command's view of an artifact's freshness: nothing when it is provably fresh, else the warning
// text ("graph is stale: ...", "freshness could not be verified: ..."). Not knowing is never an error here; a
// check stopped by `bounds` is not knowing.
std::optional<std::string> freshness_warning(const std::filesystem::path& graph,
                                             const freshness::CheckBounds& bounds = {});

// The checks a query makes before loading anything: the artifact must exist and be a regular file (or a
// directory, which the load refuses by name), and under `require_fresh` it must be provably fresh. Returns
// the warning to print after the rows, if any: none for an artifact without a sidecar, which records no
// source state to be stale against (`require_fresh` still refuses it, for want of that record).
std::expected<std::optional<std::string>, CliError> check_query_artifact(const std::filesystem::path& graph,
                                                                         bool require_fresh,
                                                                         const freshness::CheckBounds& bounds = {});

// The statement text of a query argument: standard input for exactly "-", else the argument unchanged.
std::expected<std::string, CliError> query_statement(const std::string& argument);

}  // namespace vantrel::cli
