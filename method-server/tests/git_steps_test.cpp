// The workspace's git steps on repositories made at test time: a bare remote reached through the host's address
// by an insteadOf rule of a global configuration file, as a clone of the workspace reaches it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/support/child_process.hpp"
#include "server/workspace/git_steps.hpp"
#include "server/workspace/release_tag.hpp"
#include "server/workspace/revision_resolution.hpp"
#include "server/workspace/workspace.hpp"
#include "test_support.hpp"

namespace ferrule::workspace {
namespace {

// Short name for the shared runner of the test support; the fixture and the tests below make their
// repositories through it, and commit() hands its returned text on as the hash of the new commit.
std::string git(const std::filesystem::path& dir, std::vector<std::string> arguments) {
  return testing::git_at(dir, std::move(arguments));
}

// Two repositories lie behind each test: work_, where commits and tags are made, and the bare
// remote_ they are pushed to. The code under test sees the remote under an https address and
// writes its clone at clone_. A new commit stays invisible to the clone until push() has run.
class GitStepsTest : public ::testing::Test {
 protected:
  GitStepsTest() {
    // The path below "remotes" has to read o/r.git, as the rewrite rule swaps just the front of
    // the address and keeps this rest.
    remote_ = dir_.path() / "remotes" / "o" / "r.git";
    std::filesystem::create_directories(remote_);
    git(remote_, {"init", "-q", "--bare"});
    work_ = dir_.path() / "work";
    std::filesystem::create_directories(work_);
    git(work_, {"init", "-q"});
    // The commit comes before the tag because a tag needs a commit to point at, and both come
    // before the push that sends them.
    commit("first");
    git(work_, {"tag", "v1.0.0"});
    git(work_, {"remote", "add", "origin", remote_.string()});
    // The target branch is spelled out, so the push does not depend on the name git gives to the
    // first branch of a new repository.
    git(work_, {"push", "-q", "origin", "HEAD:refs/heads/main", "--tags"});
    const auto config = dir_.write("gitconfig", "[url \"file://" + (dir_.path() / "remotes").string() +
                                                    "/\"]\n\tinsteadOf = https://github.com/\n");
    ::setenv("GIT_CONFIG_GLOBAL", config.c_str(), 1);
    // Only the path is put together here; the directory is left for clone_repository to make.
    clone_ = (dir_.path() / "workspace" / "repos" / "o" / "r").string();
  }
  // The variable belongs to the whole process, and later tests run git in it too. The body runs
  // before dir_ is destroyed, so the variable is gone before the file it names.
  ~GitStepsTest() override { ::unsetenv("GIT_CONFIG_GLOBAL"); }

  // The work tree holds no files, hence --allow-empty. The hash is returned so that a test can
  // compare it with the head a clone reports.
  std::string commit(const std::string& message) {
    git(work_, {"commit", "-q", "--allow-empty", "-m", message});
    return git(work_, {"rev-parse", "HEAD"});
  }
  // Sends the branch and the tags existing at this moment; a tag made afterwards needs another
  // push.
  void push() { git(work_, {"push", "-q", "origin", "HEAD:refs/heads/main", "--tags"}); }

  // Declared first and so destroyed last: the paths in the other members lie inside it.
  testing::TempDir dir_;
  std::filesystem::path remote_, work_;
  std::string clone_;
};

// One clone is taken through the three states in order, each step starting from what the previous
// one left on disk.
TEST_F(GitStepsTest, ClonesThenUpdatesOnlyWhenTheRemoteMoved) {
  const auto cloned = clone_repository("https://github.com/o/r.git", clone_);
  ASSERT_TRUE(cloned.has_value()) << cloned.error();
  EXPECT_EQ(cloned->status, "cloned");
  EXPECT_EQ(cloned->head, git(work_, {"rev-parse", "HEAD"}));

  // Nothing was pushed since the clone, so the head must be unchanged and the status must say so.
  const auto current = update_clone(clone_);
  ASSERT_TRUE(current.has_value()) << current.error();
  EXPECT_EQ(current->status, "current");
  EXPECT_EQ(current->head, cloned->head);

  const std::string second = commit("second");
  // Tagged before push(), so that --tags takes it along. The last check of the test then shows
  // that an update brings new tags as well as new commits.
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
  // The clone on disk stays intact and still has a head to report, so only the failing fetch can
  // tell that the remote is gone.
  std::filesystem::remove_all(remote_);
  const auto updated = update_clone(clone_);
  ASSERT_FALSE(updated.has_value());
  // Checked up to git's "fatal: " only, as the words after it are git's own and not fixed by this
  // project.
  EXPECT_TRUE(updated.error().starts_with("git fetch failed in " + clone_ + ": fatal: ")) << updated.error();
}

TEST_F(GitStepsTest, ReportsAFailedCloneWithGitsMessage) {
  // The address is rewritten like the good one, but leads to a directory that was not created.
  const auto cloned = clone_repository("https://github.com/o/missing.git", clone_);
  ASSERT_FALSE(cloned.has_value());
  EXPECT_TRUE(cloned.error().starts_with("git clone failed: ")) << cloned.error();
  EXPECT_NE(cloned.error().find("missing.git"), std::string::npos) << cloned.error();
}

TEST_F(GitStepsTest, ARevisionNamedLikeAnOptionIsARevision) {
  // The path lies in the temporary directory and does not exist. If git read the revision as its
  // --output option it could create the file, which the exists check below would notice.
  const std::string output = (dir_.path() / "written").string();
  EXPECT_EQ(verify_commit(work_.string(), "--output=" + output).error(),
            "revision '--output=" + output + "' does not exist in '" + work_.string() + "'");
  EXPECT_FALSE(git_rev_parse(work_.string(), "--output=" + output).has_value());
  EXPECT_FALSE(std::filesystem::exists(output));
  // An ordinary tag still passes, so the refusals above do not come from refusing everything.
  EXPECT_TRUE(verify_commit(work_.string(), "v1.0.0").has_value());
  const auto unknown = git_rev_parse(work_.string(), "no-such-branch");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().starts_with("git rev-parse no-such-branch failed in " + work_.string() + ": fatal: "))
      << unknown.error();
}

// Versions are ordered by number and not by letter: v1.10.0 stands before v1.2.0, though as text
// it would come after. The v1.0.0 at the end is the tag from the fixture's constructor.
TEST_F(GitStepsTest, ListsTagsNewestVersionFirstAndRefusesAPlainDirectory) {
  for (const char* tag : {"v1.2.0", "v1.10.0", "v2.0.0-rc1"}) git(work_, {"tag", tag});
  EXPECT_EQ(list_version_tags(work_.string()),
            (std::vector<std::string>{"v2.0.0-rc1", "v1.10.0", "v1.2.0", "v1.0.0"}));
  // The repositories lie below this directory, and git looks for one upwards from where it starts,
  // so it finds none here.
  const auto plain = list_version_tags(dir_.path().string());
  ASSERT_FALSE(plain.has_value());
  EXPECT_TRUE(plain.error().starts_with("cannot resolve revs: `git tag` failed in " + dir_.path().string() +
                                        " (is it a git repo?): fatal: "))
      << plain.error();
}

// One tag and what the parser must read from it; an empty expected means the tag is refused as a
// release.
struct TagCase {
  const char* name;
  std::string tag;
  std::optional<ReleaseTag> expected;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class ReleaseTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(ReleaseTagTest, ReadsFamilyVersionAndMark) {
  EXPECT_EQ(parse_release_tag(GetParam().tag), GetParam().expected);
}

// Builds the expected value in field order: the tag unchanged, the text before the version, its
// numbers, and the prerelease mark.
ReleaseTag release(std::string tag, std::string prefix, std::vector<std::uint64_t> components, bool prerelease) {
  return ReleaseTag{std::move(tag), std::move(prefix), std::move(components), prerelease};
}

// The date case reads 01 as 1. In 1.4.0b1 the first run of numbers is followed by text that is no
// known mark, so the last run counts and the prefix becomes "1.4.0b"; v1.2.3a has no later run and
// is refused. Marks match in either case, with or without a number. The largest case is 2^64 - 1,
// and one more is refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Tags, ReleaseTagTest,
    ::testing::Values(TagCase{"plain", "v1.2.3", release("v1.2.3", "v", {1, 2, 3}, false)},
                      TagCase{"rc", "v2.0.0-rc.1", release("v2.0.0-rc.1", "v", {2, 0, 0}, true)},
                      TagCase{"capitals", "V3.1RC2", release("V3.1RC2", "V", {3, 1}, true)},
                      TagCase{"date", "release-2024.01.15", release("release-2024.01.15", "release-", {2024, 1, 15}, false)},
                      TagCase{"go", "go1.21.0", release("go1.21.0", "go", {1, 21, 0}, false)},
                      TagCase{"later_run", "1.4.0b1", release("1.4.0b1", "1.4.0b", {1}, false)},
                      TagCase{"largest", "v18446744073709551615", release("v18446744073709551615", "v", {UINT64_MAX}, false)},
                      TagCase{"preview", "v1-PREVIEW", release("v1-PREVIEW", "v", {1}, true)},
                      TagCase{"one_letter", "v1.2.3a", std::nullopt}, TagCase{"final", "v1.2.3-final", std::nullopt},
                      TagCase{"no_digits", "latest", std::nullopt}, TagCase{"dangling", "v1.2-", std::nullopt},
                      TagCase{"too_large", "v18446744073709551616", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The request holds either a count of releases, as in {2u}, or an explicit list of revisions.
struct ResolveCase {
  const char* name;
  std::vector<std::string> tags;
  args::RevsRequest request;
  std::vector<std::string> expected;
};
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolveRevsTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveRevsTest, ChoosesTheRevisionsToBuild) {
  testing::TempDir dir;
  const auto repo = dir.path() / "repo";
  std::filesystem::create_directories(repo);
  git(repo, {"init", "-q"});
  // All tags of a case point at this one commit, so the choice can rest on their names only.
  git(repo, {"commit", "-q", "--allow-empty", "-m", "one"});
  for (const auto& tag : GetParam().tags) git(repo, {"tag", tag});
  const auto resolved = resolve_revs(repo.string(), GetParam().request);
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  EXPECT_EQ(*resolved, GetParam().expected);
}

// A count picks the newest releases, lists them oldest first and adds HEAD uncounted: 2 gives
// v1.1.0, v1.2.0, HEAD, leaving out the rc while stable tags exist. One prefix family is used:
// three arrow tags beat one go tag, so asking for 5 yields 3. Equal families go to the greater
// prefix, "b-". An explicit list keeps its order and drops repeats.
INSTANTIATE_TEST_SUITE_P(
    Requests, ResolveRevsTest,
    ::testing::Values(
        ResolveCase{"stable_newest", {"v1.0.0", "v1.1.0", "v1.2.0", "v2.0.0-rc1"}, {2u}, {"v1.1.0", "v1.2.0", "HEAD"}},
        ResolveCase{"zero", {"v1.0.0"}, {0u}, {"HEAD"}},
        ResolveCase{"families", {"apache-arrow-12.0.0", "apache-arrow-13.0.0", "apache-arrow-14.0.0", "go/v12.0.0",
                                 "r-universe-release"},
                    {5u}, {"apache-arrow-12.0.0", "apache-arrow-13.0.0", "apache-arrow-14.0.0", "HEAD"}},
        ResolveCase{"tie_to_greatest_prefix", {"a-1.0", "b-1.0"}, {5u}, {"b-1.0", "HEAD"}},
        ResolveCase{"only_prereleases", {"v1.0.0-rc1", "v1.0.0-rc2", "v1.0.0-beta1"}, {2u}, {"v1.0.0-rc1", "v1.0.0-rc2", "HEAD"}},
        ResolveCase{"nothing_parses", {"latest", "nightly"}, {1u}, {"nightly", "HEAD"}},
        ResolveCase{"list_kept_once", {"v1.0"}, {std::vector<std::string>{"HEAD", "v1.0", "HEAD"}}, {"HEAD", "v1.0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GitStepsTest, ResolutionRefusesWhatItCannotBuild) {
  EXPECT_EQ(resolve_revs(work_.string(), {std::vector<std::string>{}}).error(),
            "revs list is empty \xE2\x80\x94 pass at least one revision");
  // The first entry exists, so the message must name the second one; "--all" is looked up as a
  // revision and not obeyed as an option.
  EXPECT_EQ(resolve_revs(work_.string(), {std::vector<std::string>{"v1.0.0", "--all"}}).error(),
            "revision '--all' does not exist in '" + work_.string() + "'");
  // Despite the variable's name this is an ordinary repository with a work tree. It has no tags,
  // so a count of 3 is an error and not a list of HEAD alone.
  const auto bare = dir_.path() / "untagged";
  std::filesystem::create_directories(bare);
  git(bare, {"init", "-q"});
  EXPECT_EQ(resolve_revs(bare.string(), {3u}).error(), "revs=3 requested but '" + bare.string() + "' has no tags to resolve");
}

struct DefaultRepoCase {
  const char* name;
  std::string remote;  // empty: no origin at all
  std::optional<std::string> expected;
};
void PrintTo(const DefaultRepoCase& c, std::ostream* os) { *os << c.name; }

class DefaultRepoTest : public ::testing::TestWithParam<DefaultRepoCase> {};

// Only the configured address is read from the repository, which has no commits and never contacts
// its origin in the shown steps.
TEST_P(DefaultRepoTest, ComesFromTheOriginOfTheActiveRoot) {
  testing::TempDir dir;
  const auto root = dir.path() / "root";
  std::filesystem::create_directories(root);
  git(root, {"init", "-q"});
  if (!GetParam().remote.empty()) git(root, {"remote", "add", "origin", GetParam().remote});
  const auto opened = Workspace::open_local(root);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ((*opened)->default_repo(), GetParam().expected);
}

// One trailing slash or one trailing .git is dropped, not both: in Repo.git/ the slash goes and
// .git stays. Exactly two non-empty segments must follow the host, and the host must match in
// lower case and without a port; anything else gives no default.
INSTANTIATE_TEST_SUITE_P(
    Remotes, DefaultRepoTest,
    ::testing::Values(DefaultRepoCase{"scp", "git@github.com:Org/Repo.git", "Org/Repo"},
                      DefaultRepoCase{"https_slash", "https://github.com/Org/Repo/", "Org/Repo"},
                      DefaultRepoCase{"http", "http://github.com/Org/Repo", "Org/Repo"},
                      DefaultRepoCase{"ssh_url", "ssh://git@github.com/Org/Repo.git", "Org/Repo"},
                      DefaultRepoCase{"git_then_slash", "https://github.com/Org/Repo.git/", "Org/Repo.git"},
                      DefaultRepoCase{"further_segment", "https://github.com/Org/Repo/tree", std::nullopt},
                      DefaultRepoCase{"empty_owner", "https://github.com//Repo", std::nullopt},
                      DefaultRepoCase{"host_case", "https://GitHub.com/Org/Repo", std::nullopt},
                      DefaultRepoCase{"host_port", "https://github.com:443/Org/Repo", std::nullopt},
                      DefaultRepoCase{"no_origin", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrule::workspace
