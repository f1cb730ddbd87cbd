#include "process/git_command.hpp"

#include <unistd.h>

namespace vantrel::ingest::process {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> git_arguments(const fs::path& dir, std::span<const std::string> arguments) {
  std::vector<std::string> command{"git", "-C", dir.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// The guarded environment for a step in `dir`. Filter drivers are listed with the same guarded environment, so
// the listing sees exactly the drivers the step would; a listing that fails blanks nothing, and the step then
// meets the same broken configuration and fails on its own.
std::expected<std::vector<std::string>, std::error_code> step_environment(const fs::path& dir,
                                                                         const GitOptions& options) {
  std::vector<git_guard::ConfigSetting> settings;
  if (options.blank_filters) {
    const std::vector<std::string> listing_environment = git_guard::git_environment(environ);
    auto listing = run_captured(git_arguments(dir, git_guard::filter_listing_arguments()), &listing_environment);
    if (!listing) return std::unexpected(listing.error());
    if (listing->succeeded) settings = git_guard::filter_blanking(listing->standard_output);
  }
  settings.insert(settings.end(), options.extra.begin(), options.extra.end());
  return git_guard::git_environment(environ, settings);
}

}  // namespace

std::expected<CapturedRun, std::error_code> run_git(const fs::path& dir, std::span<const std::string> arguments,
                                                    const GitOptions& options) {
  auto environment = step_environment(dir, options);
  if (!environment) return std::unexpected(environment.error());
  return run_captured(git_arguments(dir, arguments), &*environment);
}

std::expected<PipelineRun, PipelineFailure> run_git_pipeline(const fs::path& dir,
                                                             std::span<const std::string> arguments,
                                                             std::span<const std::string> consumer,
                                                             const GitOptions& options) {
  auto environment = step_environment(dir, options);
  if (!environment) return std::unexpected(PipelineFailure{PipelineStep::ProducerStart, environment.error()});
  return run_pipeline(git_arguments(dir, arguments), consumer, &*environment);
}

}  // namespace vantrel::ingest::process
