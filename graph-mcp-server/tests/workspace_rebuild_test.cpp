/*
 * Drives `ServedGraphState` through its rebuild cycle with a producer that makes tiny numbered
 * graphs instead of parsing sources. A test queues changed paths with `mark_for_rebuild`, asks
 * `rebuild_ready` whether they led to pending work, and lets `refresh_before_call` do the rebuild.
 * The outcome is judged from the build number stored in the served graph, the requests the
 * producer recorded, and the staleness warning. The fixture has already served build 1 when a test
 * body starts, so expected counts include it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graph/engine/engine.hpp"
#include "graph/engine/graph_writes.hpp"
#include "scratch_tree.hpp"
#include "tools/state.hpp"

namespace tessel::mcp::tools {
namespace {

namespace fs = std::filesystem;
namespace engine = graph::engine;

// A producer that records every request and builds a graph holding one `Build` node numbered by the build, so
// that the served graph tells which build it came from. Failing builds are switched on and off by the test.
struct RecordingProducer {
  // Guards `requests` while a build appends to it and while `last_changed_paths` reads it.
  std::mutex mutex;
  // Its size after an append is the number of that build, so failed attempts use up numbers too.
  std::vector<WorkspaceBuildRequest> requests;
  bool failing = false;

  // The build function captures `this`, so the producer must outlive whoever holds the returned
  // hooks.
  std::shared_ptr<const WorkspaceGraphHooks> hooks() {
    auto made = std::make_shared<WorkspaceGraphHooks>();
    made->build = [this](const WorkspaceBuildRequest& request) -> std::expected<WorkspaceBuild, std::string> {
      std::lock_guard lock(mutex);
      // Recorded before the failure check, so a test can count attempts that produced no graph.
      requests.push_back(request);
      if (failing) return std::unexpected(std::string("parse exploded"));
      engine::Graph graph = engine::new_empty_graph();
      engine::Engine writer;
      auto done = engine::execute_write(writer, graph, "CREATE (:Build {n: " + std::to_string(requests.size()) + "})",
                                        engine::QueryOptions{});
      if (!done) return std::unexpected(done.error().message());
      return WorkspaceBuild{std::nullopt, std::move(graph)};
    };
    // Accepts a path by its `.py` extension alone; whether it lies under the root is left to the
    // state under test.
    made->relevant = [](const fs::path& path, WorkspaceKind) { return path.extension() == ".py"; };
    return made;
  }
};

class WorkspaceRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::make_scratch_dir("workspace-rebuild");
    state_.use_workspace_graph_hooks(producer_.hooks(), WorkspaceKind::watch);
    // Set before the first graph is activated, so the counter stands at 1 when a test starts and
    // at 2 after one rebuild.
    state_.set_graph_changed_hook([this] { ++graph_changes_; });
    auto built = state_.build_workspace_graph(root_, std::nullopt, std::nullopt);
    ASSERT_TRUE(built) << built.error();
    state_.activate_workspace_graph(std::move(*built));
  }
  void TearDown() override { fs::remove_all(root_); }

  // The number of the build the served graph came from.
  std::int64_t served_build() {
    // The shared lock is held for the whole query, so the active graph cannot be swapped by a
    // holder of the exclusive lock while it is being read.
    std::shared_lock lock(state_.active_mutex());
    auto result = state_.engine().query(*state_.active()->graph, "MATCH (b:Build) RETURN b.n", {});
    EXPECT_TRUE(result && result->rows.size() == 1);
    // Returns -1 when there is not exactly one `Build` row, a number no build can have.
    return result && result->rows.size() == 1 ? result->rows[0][0].as_int64() : -1;
  }
  // Paths of the latest request. A full build, which has none, also gives an empty list, so this
  // cannot tell the two apart.
  std::vector<fs::path> last_changed_paths() {
    std::lock_guard lock(producer_.mutex);
    const auto& request = producer_.requests.back();
    return request.changed_paths.value_or(std::vector<fs::path>{});
  }
  // Queues paths under the target served right now, as a batch with no rebuild in between would
  // be.
  void change(std::vector<fs::path> paths) {
    const auto target = state_.current_build_target();
    ASSERT_TRUE(target);
    state_.mark_for_rebuild(*target, paths);
  }

  fs::path root_;
  // Declared before `state_` and therefore destroyed after it, which keeps the pointer captured by
  // the hooks valid for the life of the state.
  RecordingProducer producer_;
  ServedGraphState state_;
  std::atomic<int> graph_changes_ = 0;
};

TEST_F(WorkspaceRebuildTest, TheFirstBuildIsServedWithoutAFileToSaveOrReRead) {
  EXPECT_EQ(served_build(), 1);
  std::shared_lock lock(state_.active_mutex());
  EXPECT_FALSE(state_.active()->root);
  EXPECT_EQ(state_.active()->build_root, root_);
  EXPECT_EQ(state_.active()->load_count, 1u);
  EXPECT_FALSE(producer_.requests.front().changed_paths) << "the first build is a full build";
}

struct ChangeCase {
  const char* name;
  // Under the root; a leading "/" marks an absolute path elsewhere, a leading "+" text appended to the root's
  // own name (a sibling directory whose name starts like the root's).
  std::vector<std::string> relative;
  bool rebuilds;
};
// Makes GoogleTest show the case name for a failing parameter.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeRelevanceTest : public WorkspaceRebuildTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeRelevanceTest, OnlyRelevantChangesUnderTheRootQueueARebuild) {
  std::vector<fs::path> paths;
  for (const auto& item : GetParam().relative) {
    if (item.front() == '/') {
      paths.emplace_back(item);
    } else if (item.front() == '+') {
      // Joined as text and not with `/`, which would give a child of the root: `+-copy/app.py`
      // becomes the root path followed by `-copy/app.py`.
      paths.emplace_back(root_.string() + item.substr(1));
    } else {
      paths.push_back(root_ / item);
    }
  }
  change(paths);
  EXPECT_EQ(state_.rebuild_ready(), GetParam().rebuilds);
  // Called for rejected batches too; the served build and the change counter must then both stay
  // at 1.
  state_.refresh_before_call();
  EXPECT_EQ(served_build(), GetParam().rebuilds ? 2 : 1);
  EXPECT_EQ(graph_changes_.load(), GetParam().rebuilds ? 2 : 1);
}

// `pkg/../../app.py` starts with the root as text but resolves to its parent directory, so the
// `..` parts have to be taken into account. In the mixed batch one relevant path is enough for a
// rebuild.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeRelevanceTest,
    ::testing::Values(ChangeCase{"SourceFile", {"pkg/app.py"}, true},
                      ChangeCase{"FileTheHooksReject", {"notes.txt"}, false},
                      ChangeCase{"OutsideTheRoot", {"/elsewhere/app.py"}, false},
                      // A sibling whose name starts like the root is not under it.
                      ChangeCase{"SiblingWithTheRootAsPrefix", {"+-copy/app.py"}, false},
                      ChangeCase{"DotDotOutOfTheRoot", {"pkg/../../app.py"}, false},
                      ChangeCase{"MixedBatch", {"notes.txt", "lib/util.py"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceRebuildTest, ManyBatchesBeforeACallGiveOneRebuildOverTheirUnion) {
  change({root_ / "b.py", root_ / "a.py"});
  change({root_ / "a.py", root_ / "c.py"});
  state_.refresh_before_call();
  EXPECT_EQ(producer_.requests.size(), 2u);
  // The batches b, a and a, c arrive unsorted and share `a.py`; the request lists each path once,
  // in sorted order.
  EXPECT_EQ(last_changed_paths(), (std::vector<fs::path>{root_ / "a.py", root_ / "b.py", root_ / "c.py"}));
  state_.refresh_before_call();
  EXPECT_EQ(producer_.requests.size(), 2u) << "nothing queued, nothing rebuilt";
  std::shared_lock lock(state_.active_mutex());
  EXPECT_EQ(state_.active()->load_count, 2u);
}

TEST_F(WorkspaceRebuildTest, ABatchSeenUnderAnEarlierGraphStillCountsForTheSameRoot) {
  // Taken before the rebuild, so it describes the state while build 1 was served.
  const auto before = state_.current_build_target();
  change({root_ / "a.py"});
  state_.refresh_before_call();
  // The watcher's batch began while build 1 was served; the root and revisions are the same, so it counts.
  state_.mark_for_rebuild(*before, {root_ / "b.py"});
  EXPECT_TRUE(state_.rebuild_ready());
}

TEST_F(WorkspaceRebuildTest, ABatchForAnotherRootIsDropped) {
  const fs::path other = root_ / "other";
  // The other root lies inside the served one, so its `a.py` would pass a check on the path alone;
  // the batch is dropped because its target names a different root.
  state_.mark_for_rebuild(BuildTarget{other, std::nullopt, 1}, {other / "a.py"});
  EXPECT_FALSE(state_.rebuild_ready());
}

TEST_F(WorkspaceRebuildTest, FailedRebuildsRetryUpToTheLimitThenWaitForANewChange) {
  producer_.failing = true;
  change({root_ / "a.py"});
  // The change is queued once, before the loop. Calls 2 and 3 retry it without a new change, and
  // the count in the warning rises from 1 to 3.
  for (int call = 1; call <= 3; ++call) {
    ASSERT_TRUE(state_.rebuild_ready()) << "call " << call;
    state_.refresh_before_call();
    const auto warning = state_.staleness_warning();
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->starts_with("WARNING: workspace graph rebuild failed ")) << *warning;
    EXPECT_TRUE(warning->ends_with(" (" + std::to_string(call) +
                                   " consecutive failure(s)) — the active graph is STALE relative to the filesystem. "
                                   "Error: workspace-graph build hook failed: parse exploded"))
        << *warning;
  }
  EXPECT_FALSE(state_.rebuild_ready()) << "the third failure stops the automatic retries";
  // With the retries used up this call must not build: the four requests are the first build plus
  // three failures.
  state_.refresh_before_call();
  EXPECT_EQ(producer_.requests.size(), 4u);
  EXPECT_EQ(served_build(), 1) << "the last good graph is still served";

  producer_.failing = false;
  change({root_ / "b.py"});
  state_.refresh_before_call();
  // `a.py` was never built successfully, so it stays queued through the failures and joins the new
  // `b.py` in the next request.
  EXPECT_EQ(last_changed_paths(), (std::vector<fs::path>{root_ / "a.py", root_ / "b.py"}));
  EXPECT_FALSE(state_.staleness_warning());
  // Build 1, three failed attempts numbered 2 to 4, then this success as number 5.
  EXPECT_EQ(served_build(), 5);
}

TEST(WorkspaceBuildErrors, ABuildWithoutInjectedHooksIsRefusedAndServesNothing) {
  ServedGraphState no_hooks;
  // Null hooks are accepted here; the refusal comes when a build is requested, as an error value,
  // and leaves no build target behind.
  no_hooks.use_workspace_graph_hooks(nullptr, WorkspaceKind::watch);
  auto missing = no_hooks.build_workspace_graph("/tmp", std::nullopt, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kWorkspaceHooksMissingText);
  EXPECT_FALSE(no_hooks.current_build_target());
}

}  // namespace
}  // namespace tessel::mcp::tools
