#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "cli_error.hpp"

namespace vantrel::cli::freshness {

// A path as the JSON text that sidecars, verdicts and build summaries record; a path that is not valid UTF-8
// cannot be recorded as it is and is an error naming it.
std::expected<std::string, CliError> recorded_path_text(const std::filesystem::path& path);

}  // namespace vantrel::cli::freshness
