#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "git_guard/git_environment.hpp"
#include "process/child_process.hpp"

namespace vantrel::ingest::process {

// How one git step runs. Steps that write or compare working-tree content (checkout, archive, status) set
// `blank_filters`: the repository's own configuration names filter drivers, which such steps would start.
struct GitOptions {
  bool blank_filters = false;
  std::vector<git_guard::ConfigSetting> extra;  // further command-scope settings, after the locked ones
};

// Every git child of the ingest library starts here: `git -C dir arguments...` with the guarded environment of
// git_guard, so that nothing a repository configures (hooks, fsmonitor, filters, helpers) runs. The directory
// is the value of `-C`, so one named like an option is not read as one.
std::expected<CapturedRun, std::error_code> run_git(const std::filesystem::path& dir,
                                                    std::span<const std::string> arguments,
                                                    const GitOptions& options = {});

// `git -C dir arguments... | consumer`, git guarded as in `run_git`, the consumer with the process's environment.
std::expected<PipelineRun, PipelineFailure> run_git_pipeline(const std::filesystem::path& dir,
                                                             std::span<const std::string> arguments,
                                                             std::span<const std::string> consumer,
                                                             const GitOptions& options = {});

}  // namespace vantrel::ingest::process
