/*
 * Builds small trees in temporary directories, opens workspaces on them and checks both the
 * answers and what is left on disk. A workspace comes from open_local and is configured by passing
 * it through with_sandbox_root and with_client_root_adoption; the sandbox must be set before the
 * pointer is shared. The inventory tests use one fixture, which fixes the clock so that the file's
 * text can be compared exactly, and some plant the file themselves before loading it. The
 * timestamp tests cover the text form that the inventory stores.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "server/workspace/timestamp.hpp"
#include "server/workspace/workspace.hpp"
#include "test_support.hpp"

namespace ferrule::workspace {
namespace {

using testing::TempDir;

std::int64_t fixed_clock() { return 1741064767; }  // 2025-03-04T05:06:07

TEST(Workspace, OpensOnlyDirectoriesAndResolvesLinks) {
  TempDir tree;
  const auto file = tree.write("file.txt", "x");
  auto refused = Workspace::open_local(file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "local workspace root does not exist or is not a directory: " + file.string());

  std::filesystem::create_directories(tree.path() / "project");
  std::filesystem::create_symlink(tree.path() / "project", tree.path() / "alias");
  // Opening through the link gives the directory behind it: both the root and the label carry the
  // name project, not alias. The comparison holds only while the temporary path itself contains no
  // links.
  auto opened = Workspace::open_local(tree.path() / "alias");
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)->active_root(), tree.path() / "project");
  EXPECT_EQ((*opened)->active_repo(), "local/project");
  EXPECT_TRUE(std::filesystem::is_directory(tree.path() / "project" / ".mcp-workspace"));
  // Opening creates the state directory at once, but the inventory file appears only with a later
  // write.
  EXPECT_FALSE(std::filesystem::exists(tree.path() / "project" / ".mcp-workspace" / "inventory.json"));
  // The filesystem root has no last component to name, so the label falls back to local.
  EXPECT_EQ(local_label("/"), "local/local");
}

TEST(Workspace, SandboxMustContainTheRootAndComeBeforeSharing) {
  TempDir tree;
  std::filesystem::create_directories(tree.path() / "box" / "root");
  std::filesystem::create_directories(tree.path() / "box-other");
  auto inside = Workspace::with_sandbox_root(*Workspace::open_local(tree.path() / "box" / "root"), tree.path() / "box");
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ((*inside)->sandbox_root(), tree.path() / "box");

  // box-other starts with the text of box, so a plain string prefix test would let it through;
  // containment has to be judged by whole path components.
  auto sibling = Workspace::with_sandbox_root(*Workspace::open_local(tree.path() / "box-other"), tree.path() / "box");
  ASSERT_FALSE(sibling);
  EXPECT_EQ(sibling.error(), "active root " + (tree.path() / "box-other").string() + " is outside sandbox_root " +
                                 (tree.path() / "box").string() +
                                 ": the configured root must lie inside the containment boundary");

  auto shared = *Workspace::open_local(tree.path() / "box" / "root");
  // With this second owner in place the call below must fail: a boundary set now would change a
  // workspace that others already hold.
  auto second_holder = shared;
  auto late = Workspace::with_sandbox_root(shared, tree.path() / "box");
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().starts_with("with_sandbox_root called after the workspace was cloned"));
}

TEST(Workspace, ClientRootsAreAdoptedOnlyInsideTheSandbox) {
  TempDir tree;
  std::filesystem::create_directories(tree.path() / "box" / "root");
  std::filesystem::create_directories(tree.path() / "box" / "other");
  std::filesystem::create_directories(tree.path() / "elsewhere");

  // The three workspaces differ in setup: adoption not enabled, adoption without a sandbox, and
  // both. Only the last may switch its root, since without a boundary there is nothing to hold a
  // client's choice against.
  auto by_operator = *Workspace::open_local(tree.path() / "box" / "root");
  EXPECT_EQ(by_operator->adopt_client_root(tree.path() / "box" / "other").error(),
            "the active root was chosen by the operator; client roots are fallback-only");

  auto unbounded = *Workspace::with_client_root_adoption(*Workspace::open_local(tree.path() / "box" / "root"));
  EXPECT_FALSE(unbounded->adopt_client_root(tree.path() / "box" / "other"));

  auto workspace = *Workspace::with_client_root_adoption(
      *Workspace::with_sandbox_root(*Workspace::open_local(tree.path() / "box" / "root"), tree.path() / "box"));
  auto outside = workspace->adopt_client_root(tree.path() / "elsewhere");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "adopt_client_root: " + (tree.path() / "elsewhere").string() +
                                 " escapes workspace.sandbox_root (" + (tree.path() / "box").string() +
                                 "). The active root is unchanged.");
  EXPECT_EQ(workspace->active_root(), tree.path() / "box" / "root");
  ASSERT_TRUE(workspace->adopt_client_root(tree.path() / "box" / "other"));
  EXPECT_EQ(workspace->active_root(), tree.path() / "box" / "other");
  EXPECT_EQ(workspace->root_origin(), RootOrigin::client);
}

// googletest makes a new object for each test, so no inventory carries over. path_ points into the
// state directory that open_local has made, which lets a test plant a file there before any save.
class InventoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_ = *Workspace::open_local(tree_.path());
    workspace_->set_clock_for_testing(fixed_clock);
    path_ = *workspace_->inventory_path();
  }
  TempDir tree_;
  std::shared_ptr<Workspace> workspace_;
  std::filesystem::path path_;
};

TEST_F(InventoryTest, LivesInTheRootsStateDirectory) {
  EXPECT_EQ(path_, tree_.path() / ".mcp-workspace" / "inventory.json");
  ASSERT_TRUE(workspace_->save_inventory({}));
  EXPECT_EQ(testing::read_file(path_), "{}");
}

TEST_F(InventoryTest, TouchAndBuildWriteTheDocumentedForm) {
  // The touch has to come first, because record_build fills in an existing entry and does not
  // create one.
  workspace_->touch_inventory("local/x", "updated");
  workspace_->record_build("local/x", "abc123", args::RevsRequest{std::vector<std::string>{"v1", "v2"}});
  EXPECT_EQ(testing::read_file(path_),
            "{\n"
            "  \"local/x\": {\n"
            "    \"cloned_at\": \"2025-03-04T05:06:07\",\n"
            "    \"last_accessed\": \"2025-03-04T05:06:07\",\n"
            "    \"access_count\": 1,\n"
            "    \"stale\": false,\n"
            "    \"last_built_sha\": \"abc123\",\n"
            "    \"last_built_revs\": [\n"
            "      \"v1\",\n"
            "      \"v2\"\n"
            "    ]\n"
            "  }\n"
            "}");
  EXPECT_EQ(workspace_->last_built_sha("local/x"), "abc123");
  EXPECT_EQ(workspace_->last_built_revs("local/y"), std::nullopt);
}

TEST_F(InventoryTest, RecordBuildWithoutAnEntryLeavesTheFileAlone) {
  workspace_->touch_inventory("a", "cloned");
  const std::string before = testing::read_file(path_);
  workspace_->record_build("b", "sha", std::nullopt);
  EXPECT_EQ(testing::read_file(path_), before);
}

// The file is replaced by a renamed sibling: a link planted at its name is replaced, never written through, and
// no temporary file is left behind.
TEST_F(InventoryTest, RewriteReplacesTheFileInsteadOfWritingThroughIt) {
  const auto victim = tree_.write("victim.txt", "untouched");
  std::filesystem::create_symlink(victim, path_);
  workspace_->touch_inventory("a", "cloned");
  EXPECT_EQ(testing::read_file(victim), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(workspace_->load_inventory_locked().size(), 1u);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path_.parent_path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(InventoryTest, ALinkedStateDirectoryIsNotWrittenInto) {
  TempDir elsewhere;
  // Opening has already made a real directory here, so it must go before the link can take its
  // name.
  std::filesystem::remove_all(tree_.path() / ".mcp-workspace");
  std::filesystem::create_directory_symlink(elsewhere.path(), tree_.path() / ".mcp-workspace");
  EXPECT_FALSE(workspace_->save_inventory({}));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

struct LoadCase {
  const char* name;
  const char* text;
  std::size_t entries;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// InventoryTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class InventoryLoadTest : public InventoryTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(InventoryLoadTest, UnusableFilesLoadEmpty) {
  // The stream is a temporary and closes at the end of the statement, so the text is written out
  // before it is loaded.
  std::ofstream(path_, std::ios::binary) << GetParam().text;
  EXPECT_EQ(workspace_->load_inventory_locked().size(), GetParam().entries);
}

// cloned_at and last_accessed are required, the other fields may be left out. An unknown field is
// ignored, but a repeated one, a negative count or text after the document gives an empty
// inventory. An entry may also be an array, read by position: ["x","y",4] and ["x","y"] both load.
INSTANTIATE_TEST_SUITE_P(
    Files, InventoryLoadTest,
    ::testing::Values(
        LoadCase{"Empty", "", 0}, LoadCase{"Array", "[]", 0},
        LoadCase{"MissingLastAccessed", R"({"a":{"cloned_at":"x"}})", 0},
        LoadCase{"Minimal", R"({"a":{"cloned_at":"x","last_accessed":"y"}})", 1},
        LoadCase{"NullSha", R"({"a":{"cloned_at":"x","last_accessed":"y","last_built_sha":null}})", 1},
        LoadCase{"RevsString", R"({"a":{"cloned_at":"x","last_accessed":"y","last_built_revs":"v1"}})", 0},
        LoadCase{"NegativeCount", R"({"a":{"cloned_at":"x","last_accessed":"y","access_count":-1}})", 0},
        LoadCase{"DuplicateField", R"({"a":{"cloned_at":"x","cloned_at":"z","last_accessed":"y"}})", 0},
        LoadCase{"TrailingText", R"({"a":{"cloned_at":"x","last_accessed":"y"}} x)", 0},
        LoadCase{"ArrayEntry", R"({"a":["x","y",4],"b":["x","y"]})", 2},
        LoadCase{"UnknownFieldIgnored", R"({"a":{"cloned_at":"x","last_accessed":"y","extra":1}})", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InventoryTest, AbsentCountAndStaleLoadAsDefaults) {
  std::ofstream(path_) << R"({"a":{"cloned_at":"x","last_accessed":"y","last_built_revs":3}})";
  const Inventory inventory = workspace_->load_inventory_locked();
  EXPECT_EQ(inventory.at("a").access_count, 0u);
  EXPECT_FALSE(inventory.at("a").stale);
  // A bare number is a valid request of its own kind, kept as an integer and not turned into a
  // list.
  EXPECT_EQ(inventory.at("a").last_built_revs, args::RevsRequest{std::uint64_t{3}});
}

TEST_F(InventoryTest, PruningRemovesOnlyEmptyOrganisationDirectories) {
  std::filesystem::create_directories(tree_.path() / "repos" / "empty-org");
  tree_.write("repos/busy-org/repo/file.txt", "x");
  tree_.write("repos/stray.txt", "x");
  workspace_->prune_empty_org_dirs();
  EXPECT_FALSE(std::filesystem::exists(tree_.path() / "repos" / "empty-org"));
  EXPECT_TRUE(std::filesystem::exists(tree_.path() / "repos" / "busy-org" / "repo" / "file.txt"));
  EXPECT_TRUE(std::filesystem::exists(tree_.path() / "repos" / "stray.txt"));
}

// Times before 1970 have no text form: a negative number is formatted as the epoch, and a 1969
// text does not parse. Text after the seconds is ignored, while a text without seconds is refused.
TEST(Timestamp, FormatsAndParsesTheInventoryForm) {
  EXPECT_EQ(format_timestamp(0), "1970-01-01T00:00:00");
  EXPECT_EQ(format_timestamp(-5), "1970-01-01T00:00:00");
  EXPECT_EQ(format_timestamp(1709622489), "2024-03-05T07:08:09");
  EXPECT_EQ(parse_timestamp("1970-01-01T00:00:00"), 0);
  EXPECT_EQ(parse_timestamp("2024-03-05T07:08:09 trailing"), 1709622489);
  EXPECT_EQ(parse_timestamp("2024-03-05T07:08"), std::nullopt);
  EXPECT_EQ(parse_timestamp("1969-12-31T23:59:59"), std::nullopt);
  EXPECT_EQ(parse_timestamp("2024-xx-05T07:08:09"), std::nullopt);
  // Formatting and parsing must undo each other, also at the edges: the epoch, the leap day
  // 2000-02-29 (951782400) and the last second of 2099 (4102444799).
  for (std::int64_t t : {0LL, 951782400LL, 4102444799LL, 1234567890LL}) EXPECT_EQ(parse_timestamp(format_timestamp(t)), t);
}

}  // namespace
}  // namespace ferrule::workspace
