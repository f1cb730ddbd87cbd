/*
 * Runs git as a child program to resolve revisions, list tags and prepare clones, and turns each
 * outcome into a value or an error text. Most steps go through one helper that tells a git that
 * could not run from one that exited unsuccessfully. Cloning and updating both end by reading HEAD
 * through the revision lookup, so the reported commit is what the directory holds afterwards. No
 * state is kept between calls.
 */
#include "server/workspace/git_steps.hpp"

#include <filesystem>

#include "server/support/git_program.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_edges.hpp"

namespace ferrule::workspace {
namespace {

std::string trimmed(const std::string& bytes) { return std::string(support::trim_space(support::lossy_text(bytes))); }

// Runs one step; an unstarted git is `spawn_text` with the reason, an unsuccessful one `failure_text` with git's
// trimmed standard error.
std::expected<support::ProgramOutput, std::string> git_step(const std::string& dir, const std::vector<std::string>& arguments,
                                                            const std::string& spawn_text, const std::string& failure_text) {
  auto output = support::run_git(dir, arguments);
  if (!output) return std::unexpected(spawn_text + ": " + output.error());
  if (output->exit_status != 0) return std::unexpected(failure_text + trimmed(output->err));
  return output;
}

}  // namespace

// The directory and revision go to git unchanged; the lossy text is only for the message.
// `--verify` makes git accept exactly one object name, so the trimmed output is a single id.
std::expected<std::string, std::string> git_rev_parse(const std::string& dir, const std::string& rev) {
  auto output = git_step(dir, {"rev-parse", "--verify", "--end-of-options", rev}, "git rev-parse failed",
                         "git rev-parse " + support::lossy_text(rev) + " failed in " + support::lossy_text(dir) + ": ");
  if (!output) return std::unexpected(output.error());
  return trimmed(output->out);
}

std::expected<void, std::string> verify_commit(const std::string& dir, const std::string& rev) {
  // The `^{commit}` suffix makes git follow a tag to its commit and refuse a tree or blob.
  // `--quiet` silences git's own complaint, which is why the error below is worded here.
  auto output = support::run_git(dir, {"rev-parse", "--verify", "--quiet", "--end-of-options", rev + "^{commit}"});
  if (!output) return std::unexpected("failed to spawn `git rev-parse`: " + output.error());
  if (output->exit_status != 0) {
    return std::unexpected("revision '" + support::lossy_text(rev) + "' does not exist in '" + support::lossy_text(dir) + "'");
  }
  return {};
}

std::expected<std::vector<std::string>, std::string> list_version_tags(const std::string& dir) {
  auto output = git_step(dir, {"tag", "--sort=-v:refname"}, "failed to spawn `git tag`",
                         "cannot resolve revs: `git tag` failed in " + support::lossy_text(dir) + " (is it a git repo?): ");
  if (!output) return std::unexpected(output.error());
  std::vector<std::string> tags;
  const std::string text = support::lossy_text(output->out);
  // `rest` and the tags cut from it are views into `text`, so `text` has to outlive the loop; the
  // result gets copies. For "v2\nv1\n" the first pass takes "v2" and leaves "v1\n", the second
  // leaves nothing and the loop ends.
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto tag = support::trim_space(rest.substr(0, end));
    if (!tag.empty()) tags.emplace_back(tag);
    // A last line without a newline has been taken whole by now, and there is no newline to step
    // past.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return tags;
}

std::expected<PreparedClone, std::string> clone_repository(const std::string& url, const std::string& clone_dir) {
  const std::filesystem::path target(clone_dir);
  std::error_code ignored;
  // The error code is dropped, so the caller hears only of the git step that runs in this
  // directory.
  std::filesystem::create_directories(target.parent_path(), ignored);
  // Run from the parent, with "--" before the address, so that neither can be read as an option.
  auto cloned = git_step(target.parent_path().string(), {"clone", "--filter=tree:0", "--tags", "--", url, target.string()},
                         "failed to spawn `git clone`", "git clone failed: ");
  if (!cloned) return std::unexpected(cloned.error());
  // A repository without commits has no HEAD to resolve, so cloning one ends in an error here.
  auto head = git_rev_parse(clone_dir, "HEAD");
  if (!head) return std::unexpected(head.error());
  return PreparedClone{"cloned", *head};
}

std::expected<PreparedClone, std::string> update_clone(const std::string& clone_dir) {
  const std::string where = " in " + support::lossy_text(clone_dir) + ": ";
  if (auto fetched = git_step(clone_dir, {"fetch", "origin", "--tags"}, "git fetch failed", "git fetch failed" + where);
      !fetched) {
    return std::unexpected(fetched.error());
  }
  auto old_head = git_rev_parse(clone_dir, "HEAD");
  if (!old_head) return std::unexpected(old_head.error());
  auto fetched_head = git_rev_parse(clone_dir, "FETCH_HEAD");
  if (!fetched_head) return std::unexpected(fetched_head.error());
  // Nothing new was fetched, so the working tree is left alone; the hard reset below would discard
  // local changes to tracked files.
  if (*old_head == *fetched_head) return PreparedClone{"current", *old_head};
  if (auto reset = git_step(clone_dir, {"reset", "--hard", "FETCH_HEAD"}, "git reset failed",
                            "git reset failed" + where);
      !reset) {
    return std::unexpected(reset.error());
  }
  auto head = git_rev_parse(clone_dir, "HEAD");
  if (!head) return std::unexpected(head.error());
  return PreparedClone{"updated", *head};
}

}  // namespace ferrule::workspace
