#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "graph/engine/engine.hpp"
#include "graph/engine/graph_writes.hpp"
#include "local_workspace_mode.hpp"
#include "scratch_tree.hpp"
#include "server/manifest/workspace_manifest.hpp"

namespace tessel::mcp {
namespace {

namespace fs = std::filesystem;
namespace engine = graph::engine;

// A producer whose graph holds one `Root` node naming the directory it was built from; `fail` makes it refuse.
std::shared_ptr<const tools::WorkspaceGraphHooks> naming_hooks(bool fail) {
  auto hooks = std::make_shared<tools::WorkspaceGraphHooks>();
  // `fail` is captured by value because the hook is called after this function has returned.
  hooks->build = [fail](const tools::WorkspaceBuildRequest& request) -> std::expected<tools::WorkspaceBuild, std::string> {
    if (fail) return std::unexpected(std::string("parse exploded"));
    engine::Graph graph = engine::new_empty_graph();
    engine::Engine writer;
    // The path goes into a single-quoted Cypher string as it is, so the root must not contain a
    // single quote.
    auto done = engine::execute_write(writer, graph, "CREATE (:Root {path: '" + request.root.string() + "'})",
                                      engine::QueryOptions{});
    if (!done) return std::unexpected(done.error().message());
    return tools::WorkspaceBuild{std::nullopt, std::move(graph)};
  };
  hooks->relevant = [](const fs::path&, tools::WorkspaceKind) { return true; };
  return hooks;
}

// The root the served graph was built from, "" with no graph.
std::string served_root(tools::ServedGraphState& state) {
  // The lock is kept through the query, since the graph being read belongs to the active state.
  // `?` stands for a failed query or a graph without exactly one `Root`, which keeps those apart
  // from having no graph.
  std::shared_lock lock(state.active_mutex());
  if (!state.active()) return "";
  auto result = state.engine().query(*state.active()->graph, "MATCH (r:Root) RETURN r.path", {});
  return result && result->rows.size() == 1 ? result->rows[0][0].as_string() : "?";
}

// No file is written here: the path tells the parser which directory the manifest belongs to.
// `ASSERT_*` cannot be used in a function that returns a value, so a parse error is recorded with
// `EXPECT_TRUE` and an empty manifest is handed back.
ferrule::manifest::WorkspaceManifest manifest_at(const fs::path& dir, const std::string& yaml) {
  auto parsed = ferrule::manifest::parse_manifest_text(yaml, dir / "workspace_mcp.yaml");
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  return parsed ? *parsed : ferrule::manifest::WorkspaceManifest{};
}

struct ModeCase {
  const char* name;
  std::string yaml;
  std::string expected;  // "local:<root relative to the tree>[+watch]", "none", or the error text
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class LocalWorkspaceModeFromManifest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LocalWorkspaceModeFromManifest, ResolvesTheRootOrRefuses) {
  const ModeCase& c = GetParam();
  const fs::path tree = testing::make_scratch_dir("local-mode");
  fs::create_directories(tree / "cfg");
  fs::create_directories(tree / "proj");
  // There are three outcomes: an error, success without a local mode, and a mode. The outer check
  // must come first, as `*mode` is only valid on success.
  auto mode = local_workspace_mode(manifest_at(tree / "cfg", c.yaml));
  std::string shown;
  if (!mode) {
    shown = mode.error();
  } else if (!*mode) {
    shown = "none";
  } else {
    // `lexically_relative` works on the text alone, so `proj` comes out only if the root was
    // normalised before. `../cfg/../proj` tests just that.
    shown = "local:" + (*mode)->root.lexically_relative(tree).string() + ((*mode)->watch ? "+watch" : "");
    EXPECT_TRUE((*mode)->root.is_absolute());
    EXPECT_EQ(local_workspace_mode_item(**mode),
              "local-workspace [" + (tree / "proj").string() + ((*mode)->watch ? " +watch]" : "]"));
  }
  EXPECT_EQ(shown, c.expected);
  fs::remove_all(tree);
}

// A manifest without a workspace section and one of kind `github` are both no error, simply no
// local mode. `RootNotThere` quotes the root as the manifest wrote it, not as resolved.
// `ClientRoots` is refused although its root exists: the key alone is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalWorkspaceModeFromManifest,
    ::testing::Values(
        ModeCase{"NoSection", "name: x\n", "none"},
        ModeCase{"RelativeRoot", "workspace:\n  kind: local\n  root: ../proj\n", "local:proj"},
        ModeCase{"Watched", "workspace:\n  kind: local\n  root: ../cfg/../proj\n  watch: true\n", "local:proj+watch"},
        ModeCase{"GithubKind", "workspace:\n  kind: github\n", "none"},
        ModeCase{"RootNotThere", "workspace:\n  kind: local\n  root: ../gone\n",
                 "workspace.root \"../gone\" resolves to a path that does not exist: No such file or directory"},
        ModeCase{"ClientRoots", "workspace:\n  kind: local\n  root: ../proj\n  adopt_client_roots: true\n",
                 "manifest.workspace.adopt_client_roots is not supported by tessel-mcp-server: local-workspace mode "
                 "always binds the explicit `workspace.root`, so a client-advertised root would never be adopted. "
                 "Remove the key and set `workspace.root` (switch roots at runtime with `set_root_dir`)."}),
    [](const auto& info) { return std::string(info.param.name); });

// `failing` matters only together with `hooks`, since without hooks there is no producer that
// could fail.
struct TransactionCase {
  const char* name;
  bool hooks, failing;
  ferrule::workspace::BuildPlan::Kind build;
  bool built_before;           // a graph of the root is served before the activation
  std::string prepare_error;   // expected; "" when prepare succeeds
  std::string note;            // what the commit answers; "<none>" for nothing
  bool serves_root_after;      // after the commit, the served graph is the root's
};
void PrintTo(const TransactionCase& c, std::ostream* os) { *os << c.name; }

class WorkspaceActivationTransaction : public ::testing::TestWithParam<TransactionCase> {};

TEST_P(WorkspaceActivationTransaction, BuildsBeforeAndServesOnlyAtCommit) {
  const TransactionCase& c = GetParam();
  const fs::path root = testing::make_scratch_dir("activation");
  auto state = std::make_shared<tools::ServedGraphState>();
  state->use_workspace_graph_hooks(c.hooks ? naming_hooks(c.failing) : nullptr, tools::WorkspaceKind::local);
  // Builds and activates directly on the state, without the transaction, so that a `skip` case can
  // start with this root already served.
  if (c.built_before) {
    auto built = state->build_workspace_graph(root, std::nullopt, std::nullopt);
    ASSERT_TRUE(built) << built.error();
    state->activate_workspace_graph(std::move(*built));
  }
  const std::string before = served_root(*state);
  auto transaction = workspace_activation_transaction(state);
  auto prepared = transaction({root, "local/x", {c.build, {}}, 7});
  if (!c.prepare_error.empty()) {
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), c.prepare_error);
    // A failed prepare must leave the served graph as it was, and there is no commit to run after
    // it.
    EXPECT_EQ(served_root(*state), before);
    fs::remove_all(root);
    return;
  }
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(served_root(*state), before);  // nothing is served before the commit
  auto note = prepared->commit();
  ASSERT_TRUE(note) << note.error();
  std::string expected = c.note;
  if (const auto at = expected.find("{root}"); at != std::string::npos) expected.replace(at, 6, root.string());
  EXPECT_EQ(note->value_or("<none>"), expected);
  EXPECT_EQ(served_root(*state), c.serves_root_after ? root.string() : "");
  fs::remove_all(root);
}

using Kind = ferrule::workspace::BuildPlan::Kind;
// A failing producer shows up at prepare, before anything could be served. Missing hooks are no
// error in either step: the commit succeeds and its note says they are missing, even for `skip`. A
// `skip` with the root already served reports that graph as ready, just as a build would, and with
// nothing served it stays silent.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkspaceActivationTransaction,
    ::testing::Values(
        TransactionCase{"Builds", true, false, Kind::working_tree, false, "", "Graph ready: 1 nodes, 0 edges from {root}.",
                        true},
        TransactionCase{"BuildFails", true, true, Kind::working_tree, false,
                        "workspace-graph build hook failed: parse exploded", "", false},
        TransactionCase{"NoHooks", false, false, Kind::working_tree, false, "", tools::kWorkspaceHooksMissingText, false},
        TransactionCase{"SkipServedRoot", true, false, Kind::skip, true, "", "Graph ready: 1 nodes, 0 edges from {root}.",
                        true},
        TransactionCase{"SkipNothingServed", true, false, Kind::skip, false, "", "<none>", false},
        TransactionCase{"SkipNoHooks", false, false, Kind::skip, false, "", tools::kWorkspaceHooksMissingText, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalWorkspaceCli, TheManifestReplacesTheCommandLineMode) {
  Cli cli;
  cli.graph = "g.tsl";
  cli.watch = "src";
  cli.name = "kept";
  // Only the options that pick what to serve are cleared, and the manifest path takes their place.
  // `name` has nothing to do with the mode and must survive.
  const Cli served = local_workspace_cli(cli, "/m/workspace_mcp.yaml");
  EXPECT_FALSE(served.graph || served.watch || served.source_root || served.workspace || served.vault);
  EXPECT_EQ(served.mcp_config, fs::path("/m/workspace_mcp.yaml"));
  EXPECT_EQ(served.name, "kept");
}

}  // namespace
}  // namespace tessel::mcp

namespace tessel::mcp {
namespace {

struct GithubOpenCase {
  const char* name;
  bool blocked;          // a plain file stands where the workspace directory would be made
  std::string expected;  // "{tree}" stands for the tree; empty: the workspace opens
};
void PrintTo(const GithubOpenCase& c, std::ostream* os) { *os << c.name; }

class GithubWorkspaceOpening : public ::testing::TestWithParam<GithubOpenCase> {};

TEST_P(GithubWorkspaceOpening, OpensTheRootOrRefuses) {
  const GithubOpenCase& c = GetParam();
  const fs::path tree = testing::make_scratch_dir("github-mode");
  fs::create_directories(tree / "box");
  // The temporary stream is closed at the end of this statement, so the file is in place before
  // the workspace is opened.
  if (c.blocked) std::ofstream(tree / "file") << "x";
  // In the blocked case the parent of `ws` is a plain file, so the directory cannot be made and
  // the system answers `Not a directory`.
  const fs::path root = c.blocked ? tree / "file" / "ws" : tree / "ws";
  auto state = std::make_shared<tools::ServedGraphState>();
  auto opened = open_github_workspace(root, 7, nullptr, state, naming_hooks(false));
  if (c.expected.empty()) {
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ((*opened)->kind(), ferrule::workspace::WorkspaceKind::github);
    // Opening a fresh root creates the `repos` directory too, although nothing has been cloned
    // yet.
    EXPECT_TRUE(fs::is_directory(tree / "ws" / "repos"));
    EXPECT_EQ((*opened)->handle_repo_management(std::nullopt, false, false, false, std::nullopt),
              "No repos cloned yet. Call repo_management('org/repo') to clone one.");
  } else {
    ASSERT_FALSE(opened.has_value());
    std::string expected = c.expected;
    // Each pass searches again from the start. This ends because the tree's path does not contain
    // `{tree}` itself.
    for (auto at = expected.find("{tree}"); at != std::string::npos; at = expected.find("{tree}")) {
      expected.replace(at, 6, tree.string());
    }
    EXPECT_EQ(opened.error(), expected);
  }
  fs::remove_all(tree);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GithubWorkspaceOpening,
    ::testing::Values(
        GithubOpenCase{"Fresh", false, ""},
        GithubOpenCase{"NotADirectory", true,
                       "workspace init failed: failed to create workspace dir {tree}/file/ws: Not a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp
