/*
 * Builds a small code graph and matching source files in a temporary directory, then compares
 * exploration reports as text. explore_graph records paths and line ranges that point into the
 * files SetUp writes, so the two have to be changed together. explore_report turns a query into
 * entry points, walks edges to related nodes up to max_depth, and prints excerpts read beneath the
 * given roots. The last test also calls read_confined_source directly, with paths that stay inside
 * the roots and paths that do not.
 */
#include "graph/explore/explore_report.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/explore/confined_source.hpp"

namespace tessel::graph::explore {
namespace {

namespace fs = std::filesystem;
using datatypes::Value;
using dir_graph::DirGraph;
using languages::cypher::statement::testing::add_edge;
using languages::cypher::statement::testing::frame_of;
using languages::cypher::statement::testing::node_of;

// A fresh directory per test with two source roots and a file outside both.
class ExploreReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of one another's
    // directory.
    base_ = fs::temp_directory_path() /
            ("explore-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "root1" / "pkg");
    fs::create_directories(base_ / "root2");
    write("root1/pkg/shop.py", numbered_lines(50));
    write("root2/only_second.py", "first\r\nsecond\nthird\n");
    // Lies beside the roots, not in them, so its text turning up in a report or a read means that
    // a path escaped.
    write("secret.txt", "do not show\n");
    roots_ = {base_ / "root1", base_ / "root2"};
  }
  void TearDown() override { fs::remove_all(base_); }

  void write(const std::string& relative, const std::string& text) { std::ofstream(base_ / relative) << text; }
  static std::string numbered_lines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + "\n";
    return out;
  }

  fs::path base_;
  std::vector<fs::path> roots_;
};

Value text(const char* s) { return s == nullptr ? Value::null() : Value::string(s); }
Value line(std::int64_t n) { return n < 0 ? Value::null() : Value::int64(n); }

// Functions: Cart.total (shop.py 5-9), Cart.add (10-42), checkout (71-80: past the file's 50 lines),
// tally (no file), count_total (signature mentions total), audit (docstring mentions total),
// helper (called by Cart.total). Class Cart has both methods; File shop.py defines helper.
dir_graph::SharedGraph explore_graph(const std::string& second_file = "only_second.py") {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  // The values follow the column order given to frame_of below, and a null pointer becomes a null
  // cell.
  const auto fn = [](const char* id, const char* title, const char* file, std::int64_t from, std::int64_t to,
                     const char* signature, const char* docstring) {
    return std::vector<Value>{text(id), text(title), text(file), line(from), line(to), text(signature), text(docstring)};
  };
  auto added = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name", "file_path", "line_number", "end_line", "signature", "docstring"},
               {fn("shop.Cart.total", "Total", "pkg/shop.py", 5, 9, "def total(self)", nullptr),
                fn("shop.Cart.add", "add_total", "pkg/shop.py", 10, 42, nullptr, nullptr),
                fn("shop.checkout", "total_checkout", "pkg/shop.py", 71, 80, nullptr, nullptr),
                fn("shop.tally", "tally", nullptr, 3, 4, "def tally(total)", nullptr),
                fn("shop.audit", "audit", second_file.c_str(), 2, 9, nullptr, "Checks the TOTAL."),
                fn("shop.helper", "helper", "pkg/shop.py", 44, 45, nullptr, nullptr)}),
      "Function", "id", "name", std::nullopt);
  // Throws because the ASSERT macros need a function that returns void, and this one returns the
  // graph.
  if (!added) throw std::runtime_error(added.error());
  added = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, {{text("shop.Cart"), text("Cart")}}), "Class",
                                    "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  added = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, {{text("pkg/shop.py"), text("shop.py")}}), "File",
                                    "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  // Finds nodes by id, so the batches that hold both ends of an edge must be added before it.
  const auto f = [&](const char* id) { return node_of(graph, "Function", id); };
  add_edge(graph, f("shop.Cart.total"), f("shop.helper"), "CALLS");
  add_edge(graph, node_of(graph, "Class", "shop.Cart"), f("shop.Cart.total"), "HAS_METHOD");
  add_edge(graph, node_of(graph, "Class", "shop.Cart"), f("shop.Cart.add"), "HAS_METHOD");
  add_edge(graph, node_of(graph, "File", "pkg/shop.py"), f("shop.checkout"), "DEFINES");
  // An edge type that the walk is expected to ignore; without it the level test could not show
  // that the walk picks its edges by type.
  add_edge(graph, f("shop.helper"), node_of(graph, "File", "pkg/shop.py"), "MENTIONS");
  return graph_handle;
}

// Repeats the report's layout: the number right-aligned in five columns, two blanks, then the
// text. The padding covers numbers of one and two digits, which is enough for a file of 50 lines.
std::string lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += (i < 10 ? "    " : "   ") + std::to_string(i) + "  line " + std::to_string(i) + "\n";
  return out;
}

TEST_F(ExploreReport, ListsRankedEntriesTheirNeighboursAndMergedExcerpts) {
  const dir_graph::SharedGraph graph_handle = explore_graph();
  const DirGraph& graph = *graph_handle;
  ExploreOptions options;
  options.max_depth = 1;
  EXPECT_EQ(explore_report(graph, "  total\n", options, roots_),
            "## Query\n\n`total`\n\n"
            "## Entry points (5)\n\n"
            "1. **Function `shop.Cart.total`** \u2014 `pkg/shop.py:5-9`\n"
            "   signature: `def total(self)`\n"
            "2. **Function `shop.Cart.add`** \u2014 `pkg/shop.py:10-42`\n"
            "3. **Function `shop.checkout`** \u2014 `pkg/shop.py:71-80`\n"
            "4. **Function `shop.tally`** \u2014 `(unknown):3-4`\n"
            "   signature: `def tally(total)`\n"
            "5. **Function `shop.audit`** \u2014 `only_second.py:2-9`\n"
            "\n"
            "## Related (2)\n\n"
            "- Class `shop.Cart` \u2014 `(unknown):0-0`\n"
            "- Function `shop.helper` \u2014 `pkg/shop.py:44-45`\n"
            "\n"
            "## Source\n\n"
            "### `only_second.py`\n\n"
            "<!-- shop.audit -->\n```\n    2  second\n    3  third\n```\n\n"
            "### `pkg/shop.py`\n\n"
            "<!-- shop.Cart.total, shop.Cart.add -->\n```\n" + lines(5, 42) + "```\n\n");
}

TEST_F(ExploreReport, AnswersAnEmptyOrUnmatchedQueryInItsOwnWords) {
  const dir_graph::SharedGraph graph_handle = explore_graph();
  const DirGraph& graph = *graph_handle;
  EXPECT_EQ(explore_report(graph, " \t\n", {}, roots_), "## Query\n\n_empty query_\n");
  EXPECT_EQ(explore_report(graph, " nothing here ", {}, roots_),
            "## Query\n\n`nothing here`\n\n_No matching Function, Class, Struct, Mixin, Interface, Trait, Protocol or Enum node in this graph._\n");
  ExploreOptions none;
  // A limit of zero gives the no-match text, although 'total' matches five entities.
  none.max_entities = 0;
  EXPECT_EQ(explore_report(graph, "total", none, roots_),
            "## Query\n\n`total`\n\n_No matching Function, Class, Struct, Mixin, Interface, Trait, Protocol or Enum node in this graph._\n");
}

TEST_F(ExploreReport, WalksTheStructuralEdgesLevelByLevel) {
  const dir_graph::SharedGraph graph_handle = explore_graph();
  const DirGraph& graph = *graph_handle;
  ExploreOptions options;
  options.max_entities = 1;
  options.include_source = false;
  options.max_depth = 0;
  const std::string head = "## Query\n\n`helper`\n\n## Entry points (1)\n\n"
                           "1. **Function `shop.helper`** \u2014 `pkg/shop.py:44-45`\n\n";
  EXPECT_EQ(explore_report(graph, "helper", options, roots_), head);
  // Cart.total is one step from helper and Cart is two, yet Cart is expected first, so the list is
  // not ordered by distance.
  options.max_depth = 2;
  // helper -> Cart.total (CALLS, followed backwards) -> Cart (HAS_METHOD); MENTIONS is not walked, so the
  // file and what it defines stay out.
  EXPECT_EQ(explore_report(graph, "helper", options, roots_),
            head + "## Related (2)\n\n- Class `shop.Cart` \u2014 `(unknown):0-0`\n"
                   "- Function `shop.Cart.total` \u2014 `pkg/shop.py:5-9`\n\n");
}

TEST_F(ExploreReport, StopsTheSourceSectionAtTheBudget) {
  const dir_graph::SharedGraph graph_handle = explore_graph();
  const DirGraph& graph = *graph_handle;
  ExploreOptions options;
  options.max_depth = 0;
  options.max_entities = 1;
  options.source_budget = 0;
  const std::string head = "## Query\n\n`total`\n\n## Entry points (1)\n\n"
                           "1. **Function `shop.Cart.total`** \u2014 `pkg/shop.py:5-9`\n"
                           "   signature: `def total(self)`\n\n## Source\n\n### `pkg/shop.py`\n\n";
  // With nothing to spend, the file heading still appears, but no excerpt is opened and the marker
  // names the budget.
  EXPECT_EQ(explore_report(graph, "total", options, roots_),
            head + "_\u2026 truncated (source budget reached) \u2026_\n\n");
  // Each numbered line here is 14 bytes; the second one reaches 28.
  options.source_budget = 28;
  EXPECT_EQ(explore_report(graph, "total", options, roots_),
            head + "<!-- shop.Cart.total -->\n```\n" + lines(5, 6) + "```\n_\u2026 truncated \u2026_\n\n");
}

// Paths a graph records are outside input: each of these must be refused however the file system is laid out.
TEST_F(ExploreReport, ReadsSourceOnlyBeneathARoot) {
  // One link leads out of the root and the other stays within it, so the target decides, not the
  // fact that the path is a link.
  fs::create_symlink(base_ / "secret.txt", base_ / "root1" / "link_out.py");
  fs::create_symlink(base_ / "root1" / "pkg" / "shop.py", base_ / "root1" / "link_in.py");
  // A plain open of a FIFO for reading blocks until a writer appears, so a reader that did not
  // guard against it would hang here instead of failing.
  ASSERT_EQ(::mkfifo((base_ / "root1" / "pipe.py").c_str(), 0600), 0);
  const std::string outside = (base_ / "secret.txt").string();
  struct PathCase {
    std::string stored;
    bool readable;
  };
  // Two paths climb with '..', one of them through a real directory first, and one is absolute.
  // 'pkg' exists but is a directory. only_second.py lies under the second root alone, so a miss in
  // the first must not end the search.
  const std::vector<PathCase> cases = {
      {"pkg/shop.py", true},         {"only_second.py", true},   {"link_in.py", true},
      {"../secret.txt", false},      {"pkg/../../secret.txt", false}, {outside, false},
      {"link_out.py", false},        {"pipe.py", false},         {"pkg", false},
      {"", false},                   {"missing.py", false},
  };
  for (const PathCase& c : cases) {
    const auto text = read_confined_source(c.stored, roots_);
    EXPECT_EQ(text.has_value(), c.readable) << c.stored;
    if (text) {
      EXPECT_EQ(text->find("do not show"), std::string::npos) << c.stored;
    }
  }
  // The report of an entity whose file lies outside the roots says so instead of showing it.
  const dir_graph::SharedGraph graph_handle = explore_graph("../secret.txt");
  const DirGraph& graph = *graph_handle;
  ExploreOptions options;
  options.max_depth = 0;
  const std::string report = explore_report(graph, "audit", options, roots_).value();
  // The report as a whole still succeeds: a file that cannot be read costs its excerpt, not the
  // answer.
  EXPECT_NE(report.find("### `../secret.txt`\n_could not read source_\n\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("do not show"), std::string::npos);
}

}  // namespace
}  // namespace tessel::graph::explore
