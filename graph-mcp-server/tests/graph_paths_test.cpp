/*
 * Checks which paths `GraphPathPolicy` accepts for graph files and what it says when it refuses
 * one. Each case gets a fresh directory tree with two allowed roots, `graphs` and `src`, and
 * neighbours that are out of bounds. The test fills the tree's real location into the case's
 * texts, calls `confine` and compares either the resolved path or the whole message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/graph_paths.hpp"

namespace tessel::mcp::tools {
namespace {

namespace fs = std::filesystem;

// One of `accepted` and `refusal` is filled in per case; an empty `accepted` is what makes the
// test expect a refusal.
struct PathCase {
  const char* name;
  std::string path;      // relative paths are taken under the first root; "{base}" is the scratch directory
  std::string accepted;  // the confined path relative to the scratch directory, or empty when refused
  std::string refusal;   // the refusal text after the tool name, "{base}" standing for the scratch directory
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class GraphPathPolicyTest : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. Cases within one process share the name, so
    // leftovers are removed first.
    base_ = fs::temp_directory_path() / ("graph-paths-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    for (const char* dir : {"graphs", "graphs/sub", "src", "graphs-b", "outside"}) fs::create_directories(base_ / dir);
    std::ofstream(base_ / "graphs" / "a.tsl") << "x";
    std::ofstream(base_ / "outside" / "b.tsl") << "x";
    fs::create_symlink(base_ / "outside", base_ / "graphs" / "away");
    ::mkfifo((base_ / "graphs" / "pipe.tsl").c_str(), 0600);
    // This has to wait until the directory exists, since `canonical` throws for a missing path. It
    // matters where the temporary directory is itself reached through a link: expected paths must
    // be the resolved ones.
    base_ = fs::canonical(base_);
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string filled(std::string text) const {
    // The 6 is the length of `{base}`. The search restarts until none is left, so a text may name
    // the directory several times.
    for (std::size_t at; (at = text.find("{base}")) != std::string::npos;) text.replace(at, 6, base_.string());
    return text;
  }

  fs::path base_;
};

TEST_P(GraphPathPolicyTest, ConfinesToTheRoots) {
  const GraphPathPolicy policy({base_ / "graphs", base_ / "src"});
  auto confined = policy.confine("load_graph", filled(GetParam().path));
  if (GetParam().accepted.empty()) {
    ASSERT_FALSE(confined) << confined->string();
    EXPECT_EQ(confined.error(), "load_graph " + filled(GetParam().refusal));
  } else {
    ASSERT_TRUE(confined) << confined.error();
    EXPECT_EQ(*confined, base_ / GetParam().accepted);
  }
}

// `graphs-b` starts with the letters of `graphs` but is a different directory, so comparing plain
// string prefixes would let it in. A missing directory outside the roots is reported as outside,
// not as missing. `sub/../a.tsl` would land on an allowed file and is refused all the same, while
// `./` is just dropped. `away` is refused as a link when it is the file itself, and as outside
// when the path runs through it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphPathPolicyTest,
    ::testing::Values(
        PathCase{"relative_under_first_root", "a.tsl", "graphs/a.tsl", ""},
        PathCase{"new_file_in_a_subdirectory", "sub/./new.tsl", "graphs/sub/new.tsl", ""},
        PathCase{"absolute_under_second_root", "{base}/src/new.tsl", "src/new.tsl", ""},
        PathCase{"sibling_sharing_a_prefix", "{base}/graphs-b/x.tsl", "",
                 "refused: {base}/graphs-b/x.tsl lies outside this server's graph directories ({base}/graphs, "
                 "{base}/src)"},
        PathCase{"missing_directory", "nowhere/x.tsl", "",
                 "refused: nowhere/x.tsl is in a directory that does not exist ({base}/graphs/nowhere); a relative "
                 "graph path is taken from {base}/graphs"},
        PathCase{"missing_directory_given_whole", "{base}/src/gone/x.tsl", "",
                 "refused: {base}/src/gone/x.tsl is in a directory that does not exist ({base}/src/gone)"},
        PathCase{"missing_directory_outside", "{base}/elsewhere/x.tsl", "",
                 "refused: {base}/elsewhere/x.tsl lies outside this server's graph directories ({base}/graphs, "
                 "{base}/src)"},
        PathCase{"through_a_directory_link", "away/b.tsl", "",
                 "refused: away/b.tsl lies outside this server's graph directories ({base}/graphs, {base}/src)"},
        PathCase{"dotdot_back_inside", "sub/../a.tsl", "",
                 "refused: sub/../a.tsl contains a '..' component; graph paths must stay inside {base}/graphs, "
                 "{base}/src"},
        PathCase{"directory_name", "sub/", "", "refused: sub/ names a directory, not a graph file"},
        PathCase{"fifo", "pipe.tsl", "", "refused: pipe.tsl is not a regular file or a graph directory"},
        PathCase{"link_itself", "away", "",
                 "refused: away is a symbolic link; graphs are never read or written through a link"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphPathPolicy, WithoutRootsEveryPathIsRefused) {
  // A root that does not exist is dropped, not kept for later, which leaves the policy with no
  // roots at all.
  const GraphPathPolicy policy({fs::path("/nonexistent/graph/root")});
  EXPECT_TRUE(policy.roots().empty());
  auto confined = policy.confine("create_graph", "/tmp/x.tsl");
  ASSERT_FALSE(confined);
  EXPECT_EQ(confined.error(),
            "create_graph refused: this server has no graph directory to keep graphs in; start it with --graph or "
            "--source-root to name one");
}

}  // namespace
}  // namespace tessel::mcp::tools
