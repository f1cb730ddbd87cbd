// The workspace's git steps on repositories made at test time: a bare remote reached through the host's address
// by an insteadOf rule of a global configuration file, as a clone of the workspace reaches it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/support/child_process.hpp"
#include "server/workspace/git_steps.hpp"
#include "test_support.hpp"

namespace ferrule::workspace {
namespace {

// git with a fixed identity, outside the guarded road the steps take.
std::string git(const std::filesystem::path& dir, std::vector<std::string> arguments) {
  std::vector<std::string> command{"git", "-C", dir.string(), "-c", "user.name=t", "-c", "user.email=t@example.org",
                                   "-c", "init.defaultBranch=main"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const auto output = support::run_program(command);
  EXPECT_TRUE(output && output->exit_status == 0) << command.back() << ": " << (output ? output->err : output.error());
  return output ? std::string(output->out.substr(0, output->out.find_last_not_of('\n') + 1)) : std::string();
}

class GitStepsTest : public ::testing::Test {
 protected:
  GitStepsTest() {
    remote_ = dir_.path() / "remotes" / "o" / "r.git";
    std::filesystem::create_directories(remote_);
    git(remote_, {"init", "-q", "--bare"});
    work_ = dir_.path() / "work";
    std::filesystem::create_directories(work_);
    git(work_, {"init", "-q"});
    commit("first");
    git(work_, {"tag", "v1.0.0"});
    git(work_, {"remote", "add", "origin", remote_.string()});
    git(work_, {"push", "-q", "origin", "HEAD:refs/heads/main", "--tags"});
    const auto config = dir_.write("gitconfig", "[url \"file://" + (dir_.path() / "remotes").string() +
                                                    "/\"]\n\tinsteadOf = https://github.com/\n");
    ::setenv("GIT_CONFIG_GLOBAL", config.c_str(), 1);
    clone_ = (dir_.path() / "workspace" / "repos" / "o" / "r").string();
  }
  ~GitStepsTest() override { ::unsetenv("GIT_CONFIG_GLOBAL"); }

  std::string commit(const std::string& message) {
    git(work_, {"commit", "-q", "--allow-empty", "-m", message});
    return git(work_, {"rev-parse", "HEAD"});
  }
  void push() { git(work_, {"push", "-q", "origin", "HEAD:refs/heads/main", "--tags"}); }

  testing::TempDir dir_;
  std::filesystem::path remote_, work_;
  std::string clone_;
};

TEST_F(GitStepsTest, ClonesThenUpdatesOnlyWhenTheRemoteMoved) {
  const auto cloned = clone_repository("https://github.com/o/r.git", clone_);
  ASSERT_TRUE(cloned.has_value()) << cloned.error();
  EXPECT_EQ(cloned->status, "cloned");
  EXPECT_EQ(cloned->head, git(work_, {"rev-parse", "HEAD"}));

  const auto current = update_clone(clone_);
  ASSERT_TRUE(current.has_value()) << current.error();
  EXPECT_EQ(current->status, "current");
  EXPECT_EQ(current->head, cloned->head);

  const std::string second = commit("second");
  git(work_, {"tag", "v1.1.0"});
  push();
  const auto updated = update_clone(clone_);
  ASSERT_TRUE(updated.has_value()) << updated.error();
  EXPECT_EQ(updated->status, "updated");
  EXPECT_EQ(updated->head, second);
  EXPECT_EQ(list_version_tags(clone_), (std::vector<std::string>{"v1.1.0", "v1.0.0"}));
}

TEST_F(GitStepsTest, ReportsAFailedFetchInsteadOfCallingTheCloneCurrent) {
  ASSERT_TRUE(clone_repository("https://github.com/o/r.git", clone_).has_value());
  std::filesystem::remove_all(remote_);
  const auto updated = update_clone(clone_);
  ASSERT_FALSE(updated.has_value());
  EXPECT_TRUE(updated.error().starts_with("git fetch failed in " + clone_ + ": fatal: ")) << updated.error();
}

TEST_F(GitStepsTest, ReportsAFailedCloneWithGitsMessage) {
  const auto cloned = clone_repository("https://github.com/o/missing.git", clone_);
  ASSERT_FALSE(cloned.has_value());
  EXPECT_TRUE(cloned.error().starts_with("git clone failed: ")) << cloned.error();
  EXPECT_NE(cloned.error().find("missing.git"), std::string::npos) << cloned.error();
}

TEST_F(GitStepsTest, ARevisionNamedLikeAnOptionIsARevision) {
  const std::string output = (dir_.path() / "written").string();
  EXPECT_EQ(verify_commit(work_.string(), "--output=" + output).error(),
            "revision '--output=" + output + "' does not exist in '" + work_.string() + "'");
  EXPECT_FALSE(git_rev_parse(work_.string(), "--output=" + output).has_value());
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_TRUE(verify_commit(work_.string(), "v1.0.0").has_value());
  const auto unknown = git_rev_parse(work_.string(), "no-such-branch");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().starts_with("git rev-parse no-such-branch failed in " + work_.string() + ": fatal: "))
      << unknown.error();
}

TEST_F(GitStepsTest, ListsTagsNewestVersionFirstAndRefusesAPlainDirectory) {
  for (const char* tag : {"v1.2.0", "v1.10.0", "v2.0.0-rc1"}) git(work_, {"tag", tag});
  EXPECT_EQ(list_version_tags(work_.string()),
            (std::vector<std::string>{"v2.0.0-rc1", "v1.10.0", "v1.2.0", "v1.0.0"}));
  const auto plain = list_version_tags(dir_.path().string());
  ASSERT_FALSE(plain.has_value());
  EXPECT_TRUE(plain.error().starts_with("cannot resolve revs: `git tag` failed in " + dir_.path().string() +
                                        " (is it a git repo?): fatal: "))
      << plain.error();
}

}  // namespace
}  // namespace ferrule::workspace
