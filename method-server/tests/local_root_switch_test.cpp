/*
 * Exercises switching a local workspace's root through `set_root_dir`, checking both the answer
 * text and the state left behind. A small directory tree on disk supplies good, missing and
 * escaping targets. Plain switches come first, then switches that pass through an activation
 * transaction, whose prepare step returns a commit step that runs before the new root is
 * published. The last tests cover who owns the root and how the server's tools follow it.
 * Throughout, a refused or failed switch must leave the old root active.
 */
#include <gtest/gtest.h>

#include <thread>

#include "server/core/method_server.hpp"
#include "server/workspace/workspace.hpp"
#include "test_support.hpp"

namespace ferrule::workspace {
namespace {

using testing::TempDir;

// A tree with a workspace root, a sibling whose name extends the boundary's, and a link that leads out.
struct Tree {
  TempDir dir;
  // Initialised from `dir`, so it must stay declared after it.
  std::filesystem::path box = dir.path() / "box";
  Tree() {
    std::filesystem::create_directories(box / "root");
    std::filesystem::create_directories(box / "proj");
    // "boxx" begins with the characters of "box" but is no part of it, so a boundary check that
    // compared bare strings would let it in.
    std::filesystem::create_directories(dir.path() / "boxx");
    std::filesystem::create_symlink(dir.path() / "boxx", box / "out");
    dir.write("box/file.txt", "x");
  }
  // Opens "box/root" as the active root. With a sandbox, the boundary is its parent "box", which
  // leaves "box/proj" reachable as a sibling.
  std::shared_ptr<Workspace> open(bool sandboxed) const {
    auto workspace = *Workspace::open_local(box / "root");
    if (sandboxed) workspace = *Workspace::with_sandbox_root(std::move(workspace), box);
    return workspace;
  }
};

struct SwitchCase {
  const char* name;
  std::string path;  // relative to the tree
  bool sandboxed;
  std::string expected;  // "{tree}" stands for the tree's directory
  bool switches;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

// Replaces every placeholder, since the sandbox messages hold two. The 6 is the length of
// "{tree}". The search restarts at the front after each replacement, so it ends only if the tree's
// own path does not contain the placeholder.
std::string fill(std::string text, const std::filesystem::path& tree) {
  for (auto at = text.find("{tree}"); at != std::string::npos; at = text.find("{tree}")) {
    text.replace(at, 6, tree.string());
  }
  return text;
}

class LocalRootSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(LocalRootSwitch, AnswersAndMovesTheRootOnlyOnSuccess) {
  const SwitchCase& c = GetParam();
  Tree tree;
  auto workspace = tree.open(c.sandboxed);
  // An empty path is passed on as it is. Joined to the tree's directory it would name that
  // directory, which exists, and the case would no longer test empty input.
  const std::string path = c.path.empty() ? std::string() : (tree.dir.path() / c.path).string();
  EXPECT_EQ(workspace->set_root_dir(path, std::nullopt), fill(c.expected, tree.dir.path()));
  const auto root = workspace->active_root();
  if (c.switches) {
    // This only shows that the root moved; the answer compared above names the directory, and the
    // label check ties the active repo to the new root.
    EXPECT_NE(root, tree.box / "root");
    EXPECT_EQ(workspace->active_repo(), local_label(*root));
  } else {
    EXPECT_EQ(root, tree.box / "root");
    // The label must stay with the old root too, so a failed switch cannot leave the two
    // disagreeing.
    EXPECT_EQ(workspace->active_repo(), "local/root");
  }
}

// The boundary itself counts as inside. Paths are judged and reported after resolution:
// "box/root/../proj" is answered as "box/proj", and the link "box/out", inside by its spelling, is
// refused as "boxx". Without a sandbox the same link is accepted and labelled after its target,
// "local/boxx".
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalRootSwitch,
    ::testing::Values(
        SwitchCase{"Sibling", "box/proj", true, "Cloned 'local/proj' at {tree}/box/proj.", true},
        SwitchCase{"BoundaryItself", "box", true, "Cloned 'local/box' at {tree}/box.", true},
        SwitchCase{"DotDotInside", "box/root/../proj", true, "Cloned 'local/proj' at {tree}/box/proj.", true},
        SwitchCase{"Missing", "box/none", true, "Path does not exist or is not a directory: {tree}/box/none", false},
        SwitchCase{"RegularFile", "box/file.txt", false,
                   "Path does not exist or is not a directory: {tree}/box/file.txt", false},
        SwitchCase{"Empty", "", false, "Path does not exist or is not a directory: ", false},
        SwitchCase{"PrefixNotInside", "boxx", true,
                   "set_root_dir: {tree}/boxx escapes workspace.sandbox_root ({tree}/box). The active root is "
                   "unchanged.",
                   false},
        SwitchCase{"LinkLeadingOut", "box/out", true,
                   "set_root_dir: {tree}/boxx escapes workspace.sandbox_root ({tree}/box). The active root is "
                   "unchanged.",
                   false},
        SwitchCase{"LinkWithoutSandbox", "box/out", false, "Cloned 'local/boxx' at {tree}/boxx.", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalRootSwitch, RevisionsAreRefusedWithoutMovingTheRoot) {
  Tree tree;
  auto workspace = tree.open(false);
  // The directory is valid, so the refusal comes from the revisions alone. The message shows that
  // the failed attempt still took request number 1.
  EXPECT_EQ(workspace->set_root_dir((tree.box / "proj").string(), args::RevsRequest{std::uint64_t{2}}),
            "set_root_dir failed: activation request 1 revision resolution failed");
  EXPECT_EQ(workspace->active_root(), tree.box / "root");
}

// What the transaction was asked, and what it answers.
struct Recorder {
  std::vector<ActivationRequest> requests;
  std::optional<std::string> prepare_error;
  std::optional<std::string> commit_error;
  std::optional<std::string> note;
  int commits = 0;
};

// Builds a transaction that answers from the recorder. Both the prepare closure and the commit
// closure it returns hold the shared pointer, so the recorder outlives whichever of them is kept
// longest.
ActivationTransaction recording(std::shared_ptr<Recorder> recorder) {
  return [recorder](const ActivationRequest& request) -> std::expected<PreparedActivation, std::string> {
    // Recorded before the failure branch, so a preparation that fails still leaves its request to
    // inspect.
    recorder->requests.push_back(request);
    if (recorder->prepare_error) return std::unexpected(*recorder->prepare_error);
    return PreparedActivation{[recorder]() -> std::expected<std::optional<std::string>, std::string> {
      // Counted before the error check: the number means commit attempts, not successes.
      ++recorder->commits;
      if (recorder->commit_error) return std::unexpected(*recorder->commit_error);
      return recorder->note;
    }};
  };
}

struct TransactionCase {
  const char* name;
  std::optional<std::string> prepare_error, commit_error, note;
  std::string expected;  // "{proj}" stands for the requested directory
  // Commit steps run, failed ones included: 0 for "PrepareFails", 1 for "CommitFails".
  int commits;
  bool switches;
};
void PrintTo(const TransactionCase& c, std::ostream* os) { *os << c.name; }

class ActivationThroughTransaction : public ::testing::TestWithParam<TransactionCase> {};

TEST_P(ActivationThroughTransaction, PublishesOnlyWhatWasCommitted) {
  const TransactionCase& c = GetParam();
  Tree tree;
  auto recorder = std::make_shared<Recorder>();
  recorder->prepare_error = c.prepare_error;
  recorder->commit_error = c.commit_error;
  recorder->note = c.note;
  // The freshly opened workspace is handed over with no other owner, which the attachment depends
  // on; `LateAttachmentLeavesTheWorkspaceWithoutIt` shows the other outcome.
  auto workspace = Workspace::with_activation_transaction(tree.open(false), recording(recorder));
  const std::string answer = workspace->set_root_dir((tree.box / "proj").string(), std::nullopt);
  std::string expected = c.expected;
  // A single replacement is enough because no expected text holds the placeholder twice.
  if (const auto at = expected.find("{proj}"); at != std::string::npos) expected.replace(at, 6, (tree.box / "proj").string());
  EXPECT_EQ(answer, expected);
  // An assertion rather than an expectation, because the lines below index the first request.
  ASSERT_EQ(recorder->requests.size(), 1u);
  EXPECT_EQ(recorder->requests[0].root, tree.box / "proj");
  EXPECT_EQ(recorder->requests[0].name, "local/proj");
  EXPECT_EQ(recorder->requests[0].request_id, 1u);
  EXPECT_EQ(recorder->requests[0].build.kind, BuildPlan::Kind::working_tree);
  EXPECT_EQ(recorder->commits, c.commits);
  EXPECT_EQ(workspace->active_root(), c.switches ? tree.box / "proj" : tree.box / "root");
}

// A non-empty note follows the usual answer after a blank line, while an empty note reads the same
// as none. A preparation error is quoted in the answer, but a commit error is not: "swap broke"
// appears nowhere in the expected text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationThroughTransaction,
    ::testing::Values(
        TransactionCase{"Note", std::nullopt, std::nullopt, "Graph ready.",
                        "Cloned 'local/proj' at {proj}.\n\nGraph ready.", 1, true},
        TransactionCase{"EmptyNote", std::nullopt, std::nullopt, "", "Cloned 'local/proj' at {proj}.", 1, true},
        TransactionCase{"NoNote", std::nullopt, std::nullopt, std::nullopt, "Cloned 'local/proj' at {proj}.", 1, true},
        TransactionCase{"PrepareFails", "build broke", std::nullopt, std::nullopt,
                        "set_root_dir failed: activation request 1 for 'local/proj' failed during preparation: build "
                        "broke",
                        0, false},
        TransactionCase{"CommitFails", std::nullopt, "swap broke", std::nullopt,
                        "set_root_dir failed: activation request 1 for 'local/proj' failed during commit", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActivationThroughTransaction, HookCannotSwitchTheRootAgain) {
  Tree tree;
  // Declared before the transaction is attached so the hook can capture it by reference. It is
  // assigned by the time the first switch runs the hook.
  std::shared_ptr<Workspace> workspace;
  std::string nested;
  workspace = Workspace::with_activation_transaction(
      tree.open(false), [&](const ActivationRequest&) -> std::expected<PreparedActivation, std::string> {
        nested = workspace->set_root_dir((tree.box / "root").string(), std::nullopt);
        // A prepared activation without a commit step is acceptable, and the refused inner call
        // does not spoil the outer switch, which still publishes "proj".
        return PreparedActivation{};
      });
  EXPECT_EQ(workspace->set_root_dir((tree.box / "proj").string(), std::nullopt),
            "Cloned 'local/proj' at " + (tree.box / "proj").string() + ".");
  EXPECT_EQ(nested,
            "set_root_dir was called from inside an activation hook. Root operations are not re-entrant: the hook runs "
            "while its activation holds the workspace locks, so re-entering would deadlock this thread rather than "
            "swap the root. Return from the hook and drive the swap from the caller.");
  // The depth must return to zero once the outer call ends, since it marks being inside a hook.
  EXPECT_EQ(activation_hook_depth(), 0u);
  EXPECT_EQ(workspace->active_root(), tree.box / "proj");
}

// Request 1 for "proj" stops in its prepare step while request 2 for "root" runs to completion.
// Request 1 then finds a newer request and is discarded without a commit, so `commits` ends at 1
// and "root" stays active.
TEST(ActivationThroughTransaction, LaterSwitchSupersedesAnEarlierOne) {
  Tree tree;
  std::shared_ptr<Workspace> workspace;
  std::string later;
  int commits = 0;
  workspace = Workspace::with_activation_transaction(
      tree.open(false), [&](const ActivationRequest& request) -> std::expected<PreparedActivation, std::string> {
        // The first switch is still preparing when a second one, on another thread, registers and publishes.
        if (request.request_id == 1) {
          // It has to be another thread: a nested call on this one is refused, as the test above
          // shows.
          std::thread other([&] { later = workspace->set_root_dir((tree.box / "root").string(), std::nullopt); });
          // Joining here guarantees that request 2 is published before request 1 goes on, and
          // makes it sound to read `later` and `commits` afterwards.
          other.join();
        }
        return PreparedActivation{[&]() -> std::expected<std::optional<std::string>, std::string> {
          ++commits;
          return std::nullopt;
        }};
      });
  EXPECT_EQ(workspace->set_root_dir((tree.box / "proj").string(), std::nullopt),
            "Activation request 1 for 'local/proj' was superseded by request 2 before publication; its prepared "
            "build was discarded.");
  // Switching to the root that is already active is still a full request, able to supersede an
  // earlier one.
  EXPECT_EQ(later, "Cloned 'local/root' at " + (tree.box / "root").string() + ".");
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(workspace->active_root(), tree.box / "root");
}

TEST(ActivationThroughTransaction, LateAttachmentLeavesTheWorkspaceWithoutIt) {
  Tree tree;
  auto workspace = tree.open(false);
  // The second owner is the point of this test. With the workspace shared, the transaction is not
  // attached, and the switch below succeeds as a plain one without calling the hook.
  auto holder = workspace;
  bool called = false;
  workspace = Workspace::with_activation_transaction(
      std::move(workspace), [&](const ActivationRequest&) -> std::expected<PreparedActivation, std::string> {
        called = true;
        return PreparedActivation{};
      });
  EXPECT_EQ(workspace->set_root_dir((tree.box / "proj").string(), std::nullopt),
            "Cloned 'local/proj' at " + (tree.box / "proj").string() + ".");
  EXPECT_FALSE(called);
}

// The origin starts unset, stays unset after a switch to a missing directory, and becomes
// `by_operator` only when a switch succeeds.
TEST(LocalRootSwitch, OperatorSwitchTakesTheRootBackFromClients) {
  Tree tree;
  auto workspace = *Workspace::with_client_root_adoption(tree.open(true));
  EXPECT_EQ(workspace->root_origin(), RootOrigin::unset);
  workspace->set_root_dir((tree.box / "none").string(), std::nullopt);
  EXPECT_EQ(workspace->root_origin(), RootOrigin::unset);
  workspace->set_root_dir((tree.box / "proj").string(), std::nullopt);
  EXPECT_EQ(workspace->root_origin(), RootOrigin::by_operator);
}

TEST(LocalRootSwitch, ToolExistsOnlyInALocalWorkspaceAndRebindsTheSourceTools) {
  Tree tree;
  tree.dir.write("box/proj/hello.txt", "hello from proj\n");
  testing::Client without{core::MethodServer::create(core::MethodServerConfig{})};
  without.initialize();
  // `rfind` with start position 0 can match only at the front, so a result of 0 means the answer
  // begins with "RPC ERROR".
  EXPECT_EQ(without.call_text("set_root_dir", nlohmann::json{{"path", tree.box.string()}}).rfind("RPC ERROR", 0), 0u);

  testing::Client client{core::MethodServer::create(core::MethodServerConfig{}.with_workspace(tree.open(false)))};
  client.initialize();
  EXPECT_EQ(client.call_text("set_root_dir", nlohmann::json{{"path", (tree.box / "proj").string()}}),
            "Cloned 'local/proj' at " + (tree.box / "proj").string() + ".");
  // The relative name exists only under "proj", not under the opening root, so finding its text
  // proves that `read_source` follows the switch.
  EXPECT_NE(client.call_text("read_source", nlohmann::json{{"file_path", "hello.txt"}}).find("hello from proj"),
            std::string::npos);
}

}  // namespace
}  // namespace ferrule::workspace
