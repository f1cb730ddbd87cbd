#pragma once

#include <expected>
#include <span>
#include <string>
#include <system_error>

namespace vantrel::cli::platform {

struct CapturedRun {
  bool succeeded = false;  // exited normally with status 0
  std::string standard_output;
  std::string standard_error;
};

// Runs a program found on PATH with exactly these arguments (no shell: nothing in them is interpreted),
// standard input closed, and captures both output streams. The error is why the program could not be run.
std::expected<CapturedRun, std::error_code> run_captured(std::span<const std::string> arguments);

}  // namespace vantrel::cli::platform
