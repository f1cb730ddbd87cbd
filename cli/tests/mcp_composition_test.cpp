/*
 * Pins down how the code-review program extends the MCP server: which paths feed the workspace
 * graph, what the composed extensions hold, and what the graph builder returns. The path cases are
 * judged from the string alone, while the builder tests write real files into a temporary
 * directory and, for revisions, run git through a shell. The builder is called directly with a
 * request, not through the composed extensions. Results carry either a value or an error, so the
 * tests assert which one they hold before reading it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dispatch/mcp_composition.hpp"
#include "graph/engine/graphs.hpp"
#include "support/param_names.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;
using tessel::mcp::tools::WorkspaceBuildRequest;
using tessel::testing::TempDir;

struct PathCase {
  std::string name;
  std::string path;
  bool input;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// case type; without it a failing case would be printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class WorkspaceGraphPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(WorkspaceGraphPath, CountsSourcesAndDocumentsOnly) {
  EXPECT_EQ(is_workspace_graph_path(GetParam().path), GetParam().input);
}

// The last real component decides and letter case is ignored. A trailing "/" or "/." is looked
// through, so "docs/guide.rst/" counts, but "docs/README.md/.." does not. A name that is only
// ".md" has no stem and is not a document, and "README.md.bak" fails because its extension is
// ".bak".
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkspaceGraphPath,
    ::testing::Values(PathCase{"python source", "/w/pkg/app.py", true}, PathCase{"rust source", "src/lib.rs", true},
                      PathCase{"markdown", "README.md", true}, PathCase{"upper case rst", "notes/INDEX.RST", true},
                      PathCase{"mixed case markdown", "docs/Guide.Md", true},
                      PathCase{"trailing dot component", "docs/guide.md/.", true},
                      PathCase{"trailing separator", "docs/guide.rst/", true},
                      PathCase{"plain text", "notes/todo.txt", false}, PathCase{"hidden md", "docs/.md", false},
                      PathCase{"no dot", "Makefile", false}, PathCase{"md inside the name", "README.md.bak", false},
                      PathCase{"md directory above", "book.md/chapter", false},
                      PathCase{"ends in dot dot", "docs/README.md/..", false}, PathCase{"empty", "", false},
                      PathCase{"root", "/", false}, PathCase{"lone dot", ".", false}),
    tessel::test_support::CaseName{});

TEST(ComposeMcpServer, ServesTheCodeReviewSkillCatalogueAndBuilder) {
  auto extensions = compose_mcp_server();
  ASSERT_TRUE(extensions.has_value()) << extensions.error();
  ASSERT_EQ(extensions->skills.size(), 1u);
  EXPECT_EQ(extensions->skills[0].name, "code_review");
  ASSERT_TRUE(extensions->recipes.has_value());
  ASSERT_EQ(extensions->recipes->size(), 1u);
  EXPECT_EQ(extensions->recipes->begin()->first, "code_review");
  // Must be an ASSERT, since the next lines dereference the pointer.
  ASSERT_NE(extensions->workspace_graph, nullptr);
  EXPECT_TRUE(extensions->workspace_graph->relevant("/w/README.md", tessel::mcp::tools::WorkspaceKind::watch));
  EXPECT_FALSE(extensions->workspace_graph->relevant("/w/notes.txt", tessel::mcp::tools::WorkspaceKind::watch));
  EXPECT_FALSE(extensions->read_only);
}

// Creates the parent directories first, because an ofstream does not. The stream is a temporary,
// so the file is flushed and closed when the statement ends, and a second write to the same path
// replaces the old content.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(BuildWorkspaceGraph, BuildsTheWorkingTreeWithItsDocuments) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  write(root / "pkg" / "app.py", "def main():\n    return 1\n");
  write(root / "README.md", "# Guide\n\nSee `main`.\n");
  // With no revision list the builder reads the working tree, and the result reports no revisions
  // either.
  auto built = build_workspace_graph(WorkspaceBuildRequest{root, std::nullopt, std::nullopt});
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_FALSE(built->revisions.has_value());
  EXPECT_TRUE(tessel::graph::engine::has_node_of_type(*built->graph, "Function"));
  EXPECT_TRUE(tessel::graph::engine::has_node_of_type(*built->graph, "Doc"));
}

TEST(BuildWorkspaceGraph, RefusesAnEmptyRevisionList) {
  TempDir dir;
  // An empty list is not the same as an absent one: it is refused, not treated as a request for
  // the working tree.
  auto built = build_workspace_graph(WorkspaceBuildRequest{fs::canonical(dir.path()), std::vector<std::string>{}, {}});
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "build_code_tree_revs requires at least one revision");
}

// Runs git in `repo` with a fixed identity; true on success.
bool git(const fs::path& repo, const std::string& arguments) {
  // The identity is passed on the command line because a commit fails without one and the machine
  // may have none configured; signing is switched off so that a user's global setting cannot block
  // the commit.
  const std::string command = "git -C '" + repo.string() +
                              "' -c user.name=t -c user.email=t@t -c commit.gpgsign=false " + arguments +
                              " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(BuildWorkspaceGraph, BuildsEachRevisionOnceAndReportsThemInOrder) {
  TempDir dir;
  const fs::path repo = fs::canonical(dir.path()) / "repo";
  write(repo / "pkg" / "app.py", "def first():\n    return 1\n");
  // The order matters: a tag needs a commit to point at, and && stops at the first git step that
  // fails.
  ASSERT_TRUE(git(repo, "init -q") && git(repo, "add -A") && git(repo, "commit -q -m one") && git(repo, "tag r1"));
  write(repo / "pkg" / "app.py", "def first():\n    return 1\n\n\ndef second():\n    return first()\n");
  ASSERT_TRUE(git(repo, "add -A") && git(repo, "commit -q -m two") && git(repo, "tag r2"));
  // r1 is asked for twice: the list r1, r2, r1 must come back as r1, r2, keeping the order of
  // first appearance.
  auto built = build_workspace_graph(WorkspaceBuildRequest{repo, std::vector<std::string>{"r1", "r2", "r1"}, {}});
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(built->revisions, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_TRUE(tessel::graph::engine::has_recorded_property(*built->graph, "Function", "revs"));
}

}  // namespace
}  // namespace vantrel::cli
