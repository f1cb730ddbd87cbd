/*
 * Runs git to find a repository's root and the commit a name stands for, and tidies the revision
 * list a caller passes. The git calls keep two failures apart: git could not be run, which reports
 * the system's message, and git ran but refused, which reports what it wrote to standard error. No
 * state is kept between calls.
 */
#include "rev/git_revisions.hpp"

#include <array>
#include <system_error>
#include <unordered_set>

#include "process/git_command.hpp"

namespace vantrel::ingest::rev {

namespace fs = std::filesystem;

std::vector<std::string> dedup_revisions(std::span<const std::string> revisions) {
  std::vector<std::string> unique;
  std::unordered_set<std::string_view> seen;
  for (const std::string& revision : revisions) {
    // The set views the caller's strings, which stay put; views into `unique` could dangle when it
    // grows. The names v1, v2, v1 give v1, v2.
    if (seen.insert(revision).second) unique.push_back(revision);
  }
  return unique;
}

std::expected<fs::path, std::string> git_toplevel(const fs::path& path) {
  std::error_code error;
  fs::path directory = path;
  // The error_code overload makes a missing path count as "not a regular file" instead of
  // throwing, so git gets the path unchanged and reports the problem.
  if (fs::is_regular_file(path, error) && path.has_parent_path()) directory = path.parent_path();
  const std::array<std::string, 2> arguments{"rev-parse", "--show-toplevel"};
  auto run = process::run_git(directory, arguments);
  if (!run) return std::unexpected("git command failed: " + run.error().message());
  if (!run->succeeded) {
    const std::string said = process::output_text(run->standard_error);
    return std::unexpected("not a git repository: " + path.string() +
                           " (pass repo_root= if the git root is elsewhere)" +
                           (said.empty() ? std::string() : " \u2014 git said: " + said));
  }
  return fs::path(process::output_text(run->standard_output));
}

std::expected<std::string, std::string> resolve_revision(const fs::path& repo_root, const std::string& revision) {
  const std::string failure = "could not resolve git revision " + revision + " in " + repo_root.string() + ": ";
  if (revision.starts_with('-')) return std::unexpected(failure + "a revision may not start with '-'");
  // The `^{commit}` suffix peels an annotated tag down to its commit and makes a name that leads
  // to a file or tree fail here.
  const std::array<std::string, 4> arguments{"rev-parse", "--verify", "--end-of-options", revision + "^{commit}"};
  auto run = process::run_git(repo_root, arguments);
  if (!run) return std::unexpected("git command failed: " + run.error().message());
  if (!run->succeeded) {
    const std::string said = process::output_text(run->standard_error);
    return std::unexpected(failure + (said.empty() ? std::string("unknown revision") : said));
  }
  return process::output_text(run->standard_output);
}

std::string short_commit(const std::string& commit) { return commit.substr(0, 12); }

}  // namespace vantrel::ingest::rev
