// The repository actions of a GitHub workspace on repositories made at test time: bare remotes reached through
// GitHub's web address by an insteadOf rule of a global git configuration, as the workspace's clones reach them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "server/support/child_process.hpp"
#include "server/workspace/workspace.hpp"
#include "test_support.hpp"

namespace ferrule::workspace {
namespace {

// A test moves time by adding to this global, which repo_clock reads on every call. The fixture's
// constructor sets it back to the same value, so a shift made by one test does not reach the next.
std::int64_t g_repo_clock = 1741064767;  // 2025-03-04T05:06:07
std::int64_t repo_clock() { return g_repo_clock; }

std::string git_in(const std::filesystem::path& dir, std::vector<std::string> arguments) {
  return testing::git_at(dir, std::move(arguments));
}

// What the workspace asked to have built, in order.
struct BuildLog {
  // The transaction built in open() pushes to both vectors for each request, so equal indexes
  // describe the same request and back() is the latest one. Skipped builds are logged too, under
  // their own kind.
  std::vector<BuildPlan::Kind> kinds;
  std::vector<std::vector<std::string>> revisions;
  // It is moved out of the log before it is called, so an activation started from inside it finds
  // nothing here and does not recurse.
  std::function<void()> during_prepare;  // run once, inside the next preparation
};

// Each test gets one temporary directory with three parts: work, where commits are made; remotes,
// which holds the bare repositories they are pushed to; and ws, the workspace root. Tests go
// through open() and call(), then compare the exact answer text, the files under ws/repos and the
// log of requested builds.
class RepoManagementTest : public ::testing::Test {
 protected:
  RepoManagementTest() {
    std::filesystem::create_directories(dir_.path() / "remotes");
    work_ = dir_.path() / "work";
    std::filesystem::create_directories(work_);
    // The tag needs a commit to point at, so it comes after the first one. It is the one tag in
    // the history, which the test of revisions counts on.
    git_in(work_, {"init", "-q"});
    dir_.write("work/pkg/a.py", "def alpha():\n    return 1\n");
    git_in(work_, {"add", "-A"});
    git_in(work_, {"commit", "-q", "-m", "first"});
    git_in(work_, {"tag", "v1.0.0"});
    publish("o/r");
    // Git replaces the matching prefix of an address, so a request for o/r on github.com turns
    // into a file address under remotes/o. Both prefixes end in a slash, which keeps the
    // organisation and name that follow intact. The variable is set for the whole process because
    // the git children inherit it.
    const auto config = dir_.write("gitconfig", "[url \"file://" + (dir_.path() / "remotes").string() +
                                                    "/\"]\n\tinsteadOf = https://github.com/\n");
    ::setenv("GIT_CONFIG_GLOBAL", config.c_str(), 1);
    root_ = dir_.path() / "ws";
    g_repo_clock = 1741064767;
  }
  // The environment outlives the fixture, so without this later tests in the same process would
  // still be sent to a configuration in this test's directory.
  ~RepoManagementTest() override { ::unsetenv("GIT_CONFIG_GLOBAL"); }

  // A bare remote for `name` holding the work tree's branch and tags.
  void publish(const std::string& name) {
    // Calling this again for the same name only pushes, which is how a test gives an existing
    // remote a new commit. A fresh name gets its own bare repository with the same history.
    const auto remote = dir_.path() / "remotes" / (name + ".git");
    if (!std::filesystem::exists(remote)) {
      std::filesystem::create_directories(remote);
      git_in(remote, {"init", "-q", "--bare"});
    }
    // The push names main explicitly, so the result does not depend on what git calls the first
    // branch in the work tree. It goes to the plain path and does not need the address rule.
    git_in(work_, {"push", "-q", remote.string(), "HEAD:refs/heads/main", "--tags"});
  }

  // Builds nothing for real. The workspace is wrapped in a transaction that logs each request and
  // hands back a step answering "built", which is why successful answers in these tests end in a
  // blank line and that word. The clock is set before the wrapping, while the workspace is still
  // at hand.
  std::shared_ptr<Workspace> open(std::uint32_t stale_after_days = 7) {
    auto opened = Workspace::open_github(root_, stale_after_days);
    // The error is read only when the check fails, since gtest evaluates the streamed part on
    // failure alone; error() must not be called on a result that holds a value.
    EXPECT_TRUE(opened.has_value()) << opened.error();
    auto workspace = std::move(*opened);
    workspace->set_clock_for_testing(repo_clock);
    return Workspace::with_activation_transaction(
        std::move(workspace), [log = log_](const ActivationRequest& request) -> std::expected<PreparedActivation, std::string> {
          log->kinds.push_back(request.build.kind);
          log->revisions.push_back(request.build.revisions);
          // The exchange empties the slot first. The hook runs after the request is logged and
          // before the prepared build is returned, so whatever it does falls between the start and
          // the publication of this activation.
          if (auto during = std::exchange(log->during_prepare, nullptr)) during();
          return PreparedActivation{[]() -> std::expected<std::optional<std::string>, std::string> {
            return std::optional<std::string>("built");
          }};
        });
  }

  // The defaults stand for a plain activation by name. Passing nullopt as the name asks for the
  // listing, or together with update for a refresh of the active repository.
  std::string call(Workspace& workspace, std::optional<std::string> name, bool delete_repo = false, bool update = false,
                   bool force = false, std::optional<args::RevsRequest> revs = std::nullopt) {
    return workspace.handle_repo_management(name, delete_repo, update, force, revs);
  }

  // The name's slash becomes a directory level, so o/r lives in repos/o/r and shares the directory
  // o with every other repository of that organisation.
  std::string clone_of(const std::string& name) const { return (root_ / "repos" / name).string(); }

  testing::TempDir dir_;
  std::filesystem::path work_, root_;
  // Shared with the transaction's lambda, which captures a copy of the pointer and not the
  // fixture.
  std::shared_ptr<BuildLog> log_ = std::make_shared<BuildLog>();
};

// Takes one repository through its whole life. The steps depend on each other: the access count,
// the order of the logged kinds and the final stale entry all result from the calls before them.
TEST_F(RepoManagementTest, ClonesSkipsUnchangedUpdatesListsAndDeletes) {
  auto workspace = open();
  EXPECT_EQ(call(*workspace, std::nullopt), "No repos cloned yet. Call repo_management('org/repo') to clone one.");
  EXPECT_EQ(call(*workspace, "o/r"), "Cloned 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
  // Equal commit ids show that the clone came from the remote published by the fixture, since the
  // work tree's head was what was pushed.
  EXPECT_EQ(git_in(clone_of("o/r"), {"rev-parse", "HEAD"}), git_in(work_, {"rev-parse", "HEAD"}));
  EXPECT_EQ(workspace->active_repo(), "o/r");
  EXPECT_EQ(workspace->active_root(), std::filesystem::path(clone_of("o/r")));

  // Nothing was pushed since the clone, so the head equals the last one built and the request goes
  // out with kind skip. It still passes through the transaction, hence the trailing "built".
  EXPECT_EQ(call(*workspace, "o/r"), "Activated (already up to date) 'o/r' at " + clone_of("o/r") +
                                         ". [build skipped: HEAD matches last-built SHA]\n\nbuilt");
  // Force changes the build and not the report on the source: the clone is still "already up to
  // date", but the skip remark is gone and the tree is built again.
  EXPECT_EQ(call(*workspace, "o/r", false, false, /*force=*/true),
            "Activated (already up to date) 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");

  // A second commit has to reach the remote before the update can find anything; committing in the
  // work tree alone would leave the clone up to date.
  dir_.write("work/pkg/b.py", "def beta():\n    return 2\n");
  git_in(work_, {"add", "-A"});
  git_in(work_, {"commit", "-q", "-m", "second"});
  publish("o/r");
  // A name given with update is ignored: the active repository is refreshed.
  EXPECT_EQ(call(*workspace, "other/name", false, /*update=*/true), "Updated 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
  EXPECT_TRUE(std::filesystem::exists(clone_of("o/r") + "/pkg/b.py"));
  // One entry per activation: the clone builds, the repeat skips, the forced repeat builds and the
  // update builds.
  EXPECT_EQ(log_->kinds, (std::vector<BuildPlan::Kind>{BuildPlan::Kind::working_tree, BuildPlan::Kind::skip,
                                                       BuildPlan::Kind::working_tree, BuildPlan::Kind::working_tree}));
  // The recorded commit follows the update, so a further plain call would have a head to compare
  // with.
  EXPECT_EQ(workspace->last_built_sha("o/r"), git_in(work_, {"rev-parse", "HEAD"}));

  // The four accesses are the clone, the repeat, the forced repeat and the update. The earlier
  // listing is not counted.
  EXPECT_EQ(call(*workspace, std::nullopt), "1 live repo(s):\n  o/r [active]  (4 accesses, last just now)");
  EXPECT_EQ(call(*workspace, "o/r", /*delete=*/true), "Deleted repo. Active repo cleared.");
  EXPECT_FALSE(std::filesystem::exists(clone_of("o/r")));
  EXPECT_FALSE(std::filesystem::exists(root_ / "repos" / "o"));  // the emptied organisation is pruned
  // Deleting the active repository also clears the active root, so the update that follows has
  // nothing to refresh and is refused.
  EXPECT_EQ(workspace->active_root(), std::nullopt);
  EXPECT_EQ(call(*workspace, std::nullopt, false, true), "No active repository. Call repo_management('org/repo') first.");
  EXPECT_EQ(call(*workspace, "o/r", true), "Nothing to delete \xE2\x80\x94 'o/r' not found.");
  // The record outlives the files: the repository moves to the stale list and keeps its four
  // accesses, because neither the deletion nor the refused calls after it count as one.
  EXPECT_EQ(call(*workspace, std::nullopt),
            "1 stale repo(s):\n  o/r  [STALE \xE2\x80\x94 re-fetch with repo_management('o/r')]  (4 accesses, last just now)");
}

// A request can give a number or a list of names. Here three are asked for, but the history has a
// single tag, so the result is that tag followed by HEAD.
TEST_F(RepoManagementTest, RevisionsAreResolvedInTheCloneAndAlwaysBuilt) {
  auto workspace = open();
  ASSERT_EQ(call(*workspace, "o/r"), "Cloned 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
  EXPECT_EQ(call(*workspace, "o/r", false, false, false, args::RevsRequest{std::uint64_t{3}}),
            "Activated (already up to date) 'o/r' at " + clone_of("o/r") + ".\nrevs: v1.0.0, HEAD\n\nbuilt");
  // The build receives the resolved names, not the number 3. The head has not moved since the
  // clone, and yet the answer carries no skip remark.
  EXPECT_EQ(log_->revisions.back(), (std::vector<std::string>{"v1.0.0", "HEAD"}));
  // The last revisions built are those an update builds again.
  EXPECT_EQ(call(*workspace, std::nullopt, false, true),
            "Activated (already up to date) 'o/r' at " + clone_of("o/r") + ".\nrevs: v1.0.0, HEAD\n\nbuilt");
  // A revision that names no commit fails the activation before anything is built.
  EXPECT_EQ(call(*workspace, "o/r", false, false, false, args::RevsRequest{std::vector<std::string>{"main", "v9"}}),
            "activate failed: activation request 4 revision resolution failed");
  // The clone, the request by number and the update reached the build. The refused request took
  // number 4 all the same, so request numbers count activations started, not builds made.
  EXPECT_EQ(log_->kinds.size(), 3u);
}

// Request numbers in the answers run on through failures: the missing repository is request 1, the
// clone 2, the unchanged update 3 and the failed fetch 4.
TEST_F(RepoManagementTest, FailedGitStepsFailTheActivation) {
  auto workspace = open();
  EXPECT_EQ(call(*workspace, "o/missing"), "activate failed: activation request 1 source preparation failed");
  // A failed clone must leave no directory behind, since a later opening could take a leftover for
  // a repository, and it must not become active.
  EXPECT_FALSE(std::filesystem::exists(clone_of("o/missing")));
  EXPECT_EQ(workspace->active_repo(), std::nullopt);

  ASSERT_EQ(call(*workspace, "o/r"), "Cloned 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
  ASSERT_EQ(call(*workspace, std::nullopt, false, true),
            "Activated (already up to date) 'o/r' at " + clone_of("o/r") +
                ". [build skipped: HEAD matches last-built SHA]\n\nbuilt");
  // The clone on disk stays complete after this, with the head of its last good fetch. Only the
  // fetch itself can tell that the remote is gone.
  std::filesystem::remove_all(dir_.path() / "remotes" / "o" / "r.git");
  // A fetch that fails is reported, not taken for "nothing changed" from the last fetch's head.
  EXPECT_EQ(call(*workspace, std::nullopt, false, true), "update failed: activation request 4 source preparation failed");
  // The clone and the skipped update are logged. Both failed requests stopped while preparing the
  // source and never reached the transaction.
  EXPECT_EQ(log_->kinds.size(), 2u);
}

// Covers two ways a refresh can lose: overtaken while its build is being prepared, and already out
// of date when it starts. In both the active root stays where the switch put it.
TEST_F(RepoManagementTest, ALaterSwitchSupersedesARefreshAndARefreshNeverMovesTheRoot) {
  publish("o/s");
  auto workspace = open();
  ASSERT_EQ(call(*workspace, "o/r"), "Cloned 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
  // While the update of o/r prepares, another caller switches to o/s: the update must not publish.
  std::string switched;
  // The join lets the switch finish completely before the preparation of request 2 goes on. If an
  // activation held a lock through its preparation that another one needs, the test would hang
  // here. The nested call finds the hook already taken and prepares normally.
  log_->during_prepare = [&] {
    std::thread other([&] { switched = call(*workspace, "o/s"); });
    other.join();
  };
  EXPECT_EQ(call(*workspace, std::nullopt, false, true, /*force=*/true),
            "Activation request 2 for 'o/r' was superseded by request 3 before publication; its prepared build was "
            "discarded.");
  EXPECT_EQ(switched, "Cloned 'o/s' at " + clone_of("o/s") + ".\n\nbuilt");
  // Publishing goes by request number and not by who finishes last: request 2 completes after
  // request 3 and is still the one discarded.
  EXPECT_EQ(workspace->active_repo(), "o/s");

  // This refresh carries the root it was meant for, the clone of o/r. The active root is the clone
  // of o/s by now, so the two differ and the request stops before preparing anything.
  const auto refreshed = workspace->activate("o/r", false, std::nullopt,
                                             ActivationKind{ActivationKind::Kind::refresh, clone_of("o/r")});
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_EQ(*refreshed, "Refresh of 'o/r' was abandoned before it started: the active root is now " + clone_of("o/s") +
                            ". Nothing was rebuilt \xE2\x80\x94 a refresh never changes which root is active.");
  EXPECT_EQ(workspace->active_root(), std::filesystem::path(clone_of("o/s")));
  // The clone of o/r, its discarded update and the clone of o/s make three. The abandoned refresh
  // adds none.
  EXPECT_EQ(log_->kinds.size(), 3u);
}

// The label names the test and the name is what is passed in. They are kept apart because gtest
// accepts only letters, digits and underscores in a test name.
struct CloneNameCase {
  const char* label;
  std::string name;
  std::string expected;
};
// Without this gtest would print the object's raw bytes, which include addresses that change from
// run to run.
void PrintTo(const CloneNameCase& c, std::ostream* os) { *os << c.label; }

class CloneNameTest : public RepoManagementTest, public ::testing::WithParamInterface<CloneNameCase> {};

// Activation and deletion must refuse a name with the same text, so neither can turn it into a
// path the other would reject.
TEST_P(CloneNameTest, RefusedBeforeAnythingIsTouched) {
  const CloneNameCase& c = GetParam();
  auto workspace = open();
  EXPECT_EQ(call(*workspace, c.name), c.expected);
  EXPECT_EQ(call(*workspace, c.name, /*delete=*/true), c.expected);
  // is_empty throws for a missing directory, so this line also relies on the opening having
  // created repos.
  EXPECT_TRUE(std::filesystem::is_empty(root_ / "repos"));
  EXPECT_TRUE(log_->kinds.empty());
}

// Also the answer when there is one slash but an empty side, as in "/numpy" and "numpy/". It wins
// over the rule on dots: "o/../../x" has three slashes and gets this text.
const std::string kNameSlashText = ". Expected 'org/repo' (exactly one slash).";
const std::string kNameLettersText = ". Letters/digits/dots/hyphens/underscores only.";
// These names consist of permitted characters, so they need a rule of their own. As a path ".."
// would climb out of its directory, and a part that begins with '-' can be read as an option on a
// git command line.
const std::string kNameDotsText = ". Neither part may be '.' or '..' or begin with '-'.";

// The message quotes the name. A line feed shows up escaped as backslash and n, while the two
// UTF-8 bytes of the accented letter appear unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, CloneNameTest,
    ::testing::Values(CloneNameCase{"NoSlash", "numpy", "Invalid repo name \"numpy\"" + kNameSlashText},
                      CloneNameCase{"LeadingSlash", "/numpy", "Invalid repo name \"/numpy\"" + kNameSlashText},
                      CloneNameCase{"TrailingSlash", "numpy/", "Invalid repo name \"numpy/\"" + kNameSlashText},
                      CloneNameCase{"TwoSlashes", "a/b/c", "Invalid repo name \"a/b/c\"" + kNameSlashText},
                      CloneNameCase{"ClimbingPath", "o/../../x", "Invalid repo name \"o/../../x\"" + kNameSlashText},
                      CloneNameCase{"Blank", "o/r x", "Invalid repo name \"o/r x\"" + kNameLettersText},
                      CloneNameCase{"NonAscii", "o/r\xC3\xA9", "Invalid repo name \"o/r\xC3\xA9\"" + kNameLettersText},
                      CloneNameCase{"LineFeed", "o/r\n", "Invalid repo name \"o/r\\n\"" + kNameLettersText},
                      CloneNameCase{"DotDotOrg", "../r", "Invalid repo name \"../r\"" + kNameDotsText},
                      CloneNameCase{"DotRepo", "o/.", "Invalid repo name \"o/.\"" + kNameDotsText},
                      CloneNameCase{"DotDotRepo", "o/..", "Invalid repo name \"o/..\"" + kNameDotsText},
                      CloneNameCase{"OptionOrg", "-o/r", "Invalid repo name \"-o/r\"" + kNameDotsText},
                      CloneNameCase{"OptionRepo", "o/--upload-pack", "Invalid repo name \"o/--upload-pack\"" + kNameDotsText}),
    [](const auto& info) { return std::string(info.param.label); });

// The first half puts a link in place of the organisation directory, so a clone of o/r would land
// in outside/r and deleting o/keep would remove files outside the workspace. The file under
// outside/keep shows whether anything went through a link.
TEST_F(RepoManagementTest, LinksOnTheCloneRoadAreNeitherFollowedNorRemovedThrough) {
  const auto outside = dir_.path() / "outside";
  dir_.write("outside/keep/file.txt", "mine");
  std::filesystem::create_directories(root_ / "repos");
  std::filesystem::create_directory_symlink(outside, root_ / "repos" / "o");
  auto workspace = open();
  const std::string refused = "activate failed: activation request 1 source preparation failed";
  EXPECT_EQ(call(*workspace, "o/r"), refused);
  EXPECT_FALSE(std::filesystem::exists(outside / "r"));
  EXPECT_EQ(call(*workspace, "o/keep", /*delete=*/true), "delete failed: failed to remove repo dir");
  EXPECT_EQ(testing::read_file(outside / "keep" / "file.txt"), "mine");

  // A link standing where the clone would be is not fetched into; deleting it removes the link alone.
  std::filesystem::remove(root_ / "repos" / "o");
  // Now the organisation is a real directory and only the last part is a link, which can be
  // removed without touching its target.
  std::filesystem::create_directories(root_ / "repos" / "p");
  std::filesystem::create_directory_symlink(outside / "keep", root_ / "repos" / "p" / "keep");
  // This is request 2 although a deletion was tried in between, because only activations are
  // numbered.
  EXPECT_EQ(call(*workspace, "p/keep"), "activate failed: activation request 2 source preparation failed");
  // No "Active repo cleared" here, since no activation in this test has succeeded.
  EXPECT_EQ(call(*workspace, "p/keep", true), "Deleted repo.");
  EXPECT_EQ(testing::read_file(outside / "keep" / "file.txt"), "mine");
  EXPECT_TRUE(log_->kinds.empty());
}

TEST_F(RepoManagementTest, OpeningAdoptsClonesOnDiskAndMarksVanishedOnesStale) {
  // Four entries lie on disk before the first opening. Only numpy/numpy is taken up, with no
  // access to its name; it needs no git data inside. The names that begin with a dot and the plain
  // file are passed over.
  std::filesystem::create_directories(root_ / "repos" / "numpy" / "numpy");
  std::filesystem::create_directories(root_ / "repos" / ".cache" / "x");
  std::filesystem::create_directories(root_ / "repos" / "o" / ".git");
  dir_.write("ws/repos/file.txt", "x");
  {
    // The inner scope drops the first workspace before the second one opens on the same root, so
    // what the second reports of o/r was carried over from the first.
    auto first = open();
    EXPECT_EQ(call(*first, "o/r"), "Cloned 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
  }
  std::filesystem::remove_all(root_ / "repos" / "o" / "r");
  auto reopened = open();
  // The one access of o/r survives the reopening, while its missing directory makes it stale.
  // Neither entry is marked active, so the active repository is not carried over.
  EXPECT_EQ(call(*reopened, std::nullopt),
            "1 live repo(s):\n  numpy/numpy  (0 accesses, last just now)\n\n"
            "1 stale repo(s):\n  o/r  [STALE \xE2\x80\x94 re-fetch with repo_management('o/r')]  (1 access, last just now)");
  // A stale repository is cloned afresh under its old name, without having to be deleted first.
  EXPECT_EQ(call(*reopened, "o/r"), "Cloned 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
}

// The sweep comes before the name is checked, so even a call that is refused for its name removes
// idle clones and reports them ahead of its own answer.
TEST_F(RepoManagementTest, IdleRepositoriesAreSweptOnTheNextCallOfAnyKind) {
  auto workspace = open(7);
  ASSERT_EQ(call(*workspace, "o/r"), "Cloned 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
  publish("o/s");
  ASSERT_EQ(call(*workspace, "o/s"), "Cloned 'o/s' at " + clone_of("o/s") + ".\n\nbuilt");
  // Eight days make 691200 seconds, past the limit of seven days or 604800. Both repositories are
  // equally old now, and only being active spares o/s.
  g_repo_clock += 8 * 86400;
  // o/s is active and stays; o/r was last used eight days ago.
  EXPECT_EQ(call(*workspace, "bad"), "[Swept 1 idle repo(s) (>7d): o/r]\n\nInvalid repo name \"bad\"" + kNameSlashText);
  EXPECT_FALSE(std::filesystem::exists(clone_of("o/r")));
  EXPECT_TRUE(std::filesystem::exists(clone_of("o/s")));
  // The swept repository is listed like a deleted one, with its access count and age intact.
  EXPECT_EQ(call(*workspace, std::nullopt),
            "1 live repo(s):\n  o/s [active]  (1 access, last 8d ago)\n\n"
            "1 stale repo(s):\n  o/r  [STALE \xE2\x80\x94 re-fetch with repo_management('o/r')]  (1 access, last 8d ago)");
}

struct AgeCase {
  std::int64_t elapsed;
  const char* age;
};
void PrintTo(const AgeCase& c, std::ostream* os) { *os << "elapsed=" << c.elapsed; }

// Takes the remotes and the workspace from the base fixture and adds only the parameter.
class RepoAgeTest : public RepoManagementTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(RepoAgeTest, ListsTheAgeOfTheLastAccess) {
  // The limit of thirty days lies beyond the longest case of twenty, so no sweep notice gets in
  // front of the listing.
  auto workspace = open(30);
  ASSERT_EQ(call(*workspace, "o/r"), "Cloned 'o/r' at " + clone_of("o/r") + ".\n\nbuilt");
  g_repo_clock += GetParam().elapsed;
  EXPECT_EQ(call(*workspace, std::nullopt),
            std::string("1 live repo(s):\n  o/r [active]  (1 access, last ") + GetParam().age + ")");
}

// Ages are whole units rounded down: 86399 seconds are one short of a day and give 23 hours, and
// five seconds past twenty days still give 20d. Less than an hour, or a clock that went backwards,
// reads "just now".
INSTANTIATE_TEST_SUITE_P(Ages, RepoAgeTest,
                         ::testing::Values(AgeCase{-60, "just now"}, AgeCase{3599, "just now"}, AgeCase{3600, "1h ago"},
                                           AgeCase{86399, "23h ago"}, AgeCase{86400, "1d ago"},
                                           AgeCase{20 * 86400 + 5, "20d ago"}));

// The root of such a workspace is moved by repository name only. One method reports the refusal as
// its answer text, the other as the error of its result.
TEST_F(RepoManagementTest, LocalRootSwitchIsRefusedInAGithubWorkspace) {
  auto workspace = open();
  EXPECT_EQ(workspace->set_root_dir(dir_.path().string(), std::nullopt),
            "set_root_dir is only valid in local-workspace mode.");
  EXPECT_EQ(workspace->adopt_client_root(dir_.path()).error(),
            "the active root was chosen by the operator; client roots are fallback-only");
}

// A change to a local root, and whether the fingerprint must move with it.
struct FingerprintCase {
  const char* label;
  // A plain function pointer suffices because the lambdas in the table capture nothing; all they
  // need is the root passed to them.
  void (*change)(const std::filesystem::path& root);
  bool moves;
};
void PrintTo(const FingerprintCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.label); }

// Setting the time explicitly keeps the cases independent of how fast they run and of the file
// system's time resolution. from_sys converts from the system clock, as the file clock may count
// from another epoch.
void set_mtime(const std::filesystem::path& file, std::int64_t seconds) {
  std::filesystem::last_write_time(
      file, std::filesystem::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

class LocalFingerprintTest : public ::testing::TestWithParam<FingerprintCase> {};

// The directory is a git repository so that the ignore rule applies. The time of a.py is pinned
// before the first fingerprint, which lets a case change its size or time alone.
TEST_P(LocalFingerprintTest, FollowsPathsTimesAndSizesOfKeptFiles) {
  testing::TempDir dir;
  git_in(dir.path(), {"init", "-q"});
  dir.write(".gitignore", "build/\n");
  dir.write("src/a.py", "x = 1\n");
  set_mtime(dir.path() / "src" / "a.py", 1700000000);
  const std::string before = local_fingerprint(dir.path());
  // The prefix takes six characters and leaves sixteen for the digest.
  ASSERT_EQ(before.size(), 22u);
  ASSERT_TRUE(before.starts_with("local-"));
  // Asking twice without a change must give the same text, or the comparison after the change
  // would prove nothing.
  EXPECT_EQ(local_fingerprint(dir.path()), before);
  GetParam().change(dir.path());
  EXPECT_EQ(local_fingerprint(dir.path()) != before, GetParam().moves);
}

// Each case alters one property. The rename keeps size and time and moves only the path; the
// hidden and the ignored file must leave the fingerprint alone.
INSTANTIATE_TEST_SUITE_P(
    Changes, LocalFingerprintTest,
    ::testing::Values(
        FingerprintCase{"ModificationTime", [](const auto& root) { set_mtime(root / "src" / "a.py", 1700000001); }, true},
        FingerprintCase{"Size",
                        [](const auto& root) {
                          // The temporary stream closes at the end of this statement, so the write
                          // is finished before the time is put back. The file grows from six bytes
                          // to seven and its time stays the same, which leaves the size as the
                          // only difference.
                          std::ofstream(root / "src" / "a.py", std::ios::binary) << "x = 10\n";
                          set_mtime(root / "src" / "a.py", 1700000000);
                        },
                        true},
        FingerprintCase{"NewFile", [](const auto& root) { std::ofstream(root / "src" / "b.py") << "y\n"; }, true},
        FingerprintCase{"Rename",
                        [](const auto& root) { std::filesystem::rename(root / "src" / "a.py", root / "src" / "c.py"); },
                        true},
        FingerprintCase{"HiddenFile", [](const auto& root) { std::ofstream(root / "src" / ".notes") << "y\n"; }, false},
        FingerprintCase{"IgnoredFile",
                        [](const auto& root) {
                          // The directory matches the build/ line of the .gitignore written at the
                          // start of the test.
                          std::filesystem::create_directories(root / "build");
                          std::ofstream(root / "build" / "out.o") << "y\n";
                        },
                        false}),
    [](const auto& info) { return std::string(info.param.label); });

// The project is a plain directory without git data, yet the second call skips the build. The
// answers use the wording of clones, but the path in them is the project itself.
TEST(LocalActivation, AnUnchangedRootIsNotBuiltAgain) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "root");
  dir.write("proj/a.py", "x = 1\n");
  auto kinds = std::make_shared<std::vector<BuildPlan::Kind>>();
  auto workspace = Workspace::with_activation_transaction(
      *Workspace::open_local(dir.path() / "root"),
      [kinds](const ActivationRequest& request) -> std::expected<PreparedActivation, std::string> {
        kinds->push_back(request.build.kind);
        // With no publishing step inside, the answers end after the path, unlike those of the
        // GitHub tests.
        return PreparedActivation{};
      });
  const std::string proj = (dir.path() / "proj").string();
  EXPECT_EQ(workspace->set_root_dir(proj, std::nullopt), "Cloned 'local/proj' at " + proj + ".");
  EXPECT_EQ(workspace->set_root_dir(proj, std::nullopt),
            "Activated (already up to date) 'local/proj' at " + proj + ". [build skipped: HEAD matches last-built SHA]");
  // A new file is enough to count as a change, with a.py left as it was.
  dir.write("proj/b.py", "y = 2\n");
  EXPECT_EQ(workspace->set_root_dir(proj, std::nullopt), "Updated 'local/proj' at " + proj + ".");
  EXPECT_EQ(*kinds, (std::vector<BuildPlan::Kind>{BuildPlan::Kind::working_tree, BuildPlan::Kind::skip,
                                                  BuildPlan::Kind::working_tree}));
}

}  // namespace
}  // namespace ferrule::workspace
