/*
 * Checks when the code tools are listed, what explore answers, and which hints are added to other
 * tools' results. Three graph files are saved once per suite, from a small Python tree, from a
 * note and from a note with an image, and tests load them by name. Listing tests register the
 * tools on a server and read its router, explore tests call it directly on a state, and the tip
 * tests need neither.
 */
#include <gtest/gtest.h>

#include "scratch_tree.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "builder/working_tree_build.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/engine/graphs.hpp"
#include "server/core/method_server.hpp"
#include "tools/code_graph_grep_tip.hpp"
#include "tools/code_source_tools.hpp"
#include "tools/explore.hpp"
#include "tools/read_code_source_tip.hpp"

namespace tessel::mcp::tools {
namespace {

// A code graph built from a small tree, and a graph of notes with no code in it, each saved and loaded as the
// server loads them.
class CodeSourceToolsTest : public testing::ScratchTreeSuite {
 protected:
  // Runs once for each suite built on this fixture, the parameterized one included. The tests of a
  // suite share the files, so a test must not change them.
  static void SetUpTestSuite() {
    create("code-source-tools");
    // The line "def parse(self):" is looked for later as proof that a report carries source, so it
    // must stay in this text.
    write("proj/pkg/parser.py",
          "class Parser:\n    def parse(self):\n        return tokenize()\n\n\ndef tokenize():\n    return []\n");
    vantrel::ingest::TreeBuildRequest request;
    request.source = *scratch_ / "proj";
    auto code = vantrel::ingest::build_working_tree(request);
    ASSERT_TRUE(code) << code.error();
    ASSERT_TRUE(graph::engine::save_graph(*code, *scratch_ / "code.tsl"));

    graph::engine::Engine engine;
    graph::engine::Graph notes = graph::engine::new_empty_graph();
    ASSERT_TRUE(graph::engine::execute_write(engine, notes, "CREATE (:Note {title: 'parse'})", {}));
    ASSERT_TRUE(graph::engine::save_graph(notes, *scratch_ / "notes.tsl"));

    graph::engine::Graph images = graph::engine::new_empty_graph();
    ASSERT_TRUE(graph::engine::execute_write(engine, images, "CREATE (:Note {title: 'map'})-[:HAS_IMAGE]->(:Image {id: 'map.png'})", {}));
    ASSERT_TRUE(graph::engine::save_graph(images, *scratch_ / "images.tsl"));
  }

  static std::shared_ptr<ferrule::core::MethodServer> server_with_roots(std::vector<std::string> roots) {
    ferrule::core::MethodServerConfig config;
    if (!roots.empty()) config = std::move(config).with_source_roots(std::move(roots));
    return ferrule::core::MethodServer::create(std::move(config));
  }
  // Takes a fresh snapshot on each call, so a withdrawal after registration is seen. A disabled
  // route counts as not listed.
  static bool listed(const ferrule::core::MethodServer& server, const std::string& name) {
    return server.tool_router_snapshot()->has_enabled(name);
  }
  // Checks the error flag before handing back the text, so a caller that expects an error result
  // must pass failed as true.
  static std::string explore_text(ServedGraphState& state, const nlohmann::json& arguments,
                                  std::vector<std::string> roots = {}, bool failed = false) {
    const nlohmann::json result = explore_call(state, roots, arguments);
    EXPECT_EQ(result["isError"], failed) << arguments;
    return result["content"][0]["text"];
  }

};

TEST_F(CodeSourceToolsTest, FetchImagesNeedsASourceRootAndAGraphWithImages) {
  const auto state_of = [&](const char* graph) {
    auto state = std::make_shared<ServedGraphState>();
    if (*graph != '\0') {
      EXPECT_TRUE(state->load_file(*scratch_ / graph));
    }
    return state;
  };
  const std::string root = (*scratch_ / "proj").string();
  // Both conditions are needed: the image graph without a root does not list fetch_images, and
  // neither does a root with code, notes or no graph. The other two tools are listed in all five
  // cases.
  const struct {
    const char* graph;  // "" for no graph at all
    bool rooted;
    bool listed;
  } cases[] = {{"images.tsl", false, false}, {"images.tsl", true, true}, {"code.tsl", true, false},
               {"notes.tsl", true, false}, {"", true, false}};
  for (const auto& c : cases) {
    const auto server = server_with_roots(c.rooted ? std::vector{root} : std::vector<std::string>{});
    ASSERT_TRUE(register_code_source_tools(*server, state_of(c.graph), std::nullopt));
    EXPECT_TRUE(listed(*server, "read_code_source"));
    EXPECT_TRUE(listed(*server, "explore"));
    EXPECT_EQ(listed(*server, "fetch_images"), c.listed) << c.graph << " rooted " << c.rooted;
  }

  const auto rooted = server_with_roots({root});
  ASSERT_TRUE(register_code_source_tools(*rooted, state_of("images.tsl"),
                                         nlohmann::json{{"max_items", 2}, {"max_bytes_per_image", 1572864}}));
  const auto* route = rooted->tool_router_snapshot()->find("fetch_images");
  ASSERT_NE(route, nullptr);
  // The block sets two caps, and the total it leaves out shows as 12 MiB. 1572864 bytes are 1.5
  // MiB, and the description gives whole MiB rounded down, hence 1 MiB.
  EXPECT_NE(route->definition.description->find("At most 2 per call, 1 MiB each, 12 MiB total;"), std::string::npos)
      << *route->definition.description;
}

TEST_F(CodeSourceToolsTest, ABadFetchImagesBlockEndsTheStartUp) {
  const auto server = server_with_roots({(*scratch_ / "proj").string()});
  // The block is checked even though this state has no graph, so that fetch_images would not be
  // listed anyway: a bare true is refused, and the error names the key.
  const auto registered = register_code_source_tools(*server, std::make_shared<ServedGraphState>(), nlohmann::json(true));
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error(), "extensions.fetch_images must be a mapping of cap names to integers");
}

// The tools are withdrawn where the server is read-only, has no workspace and serves no code. A
// workspace or the right to write is each enough to keep them for a graph of notes.
struct WithdrawalCase {
  const char* name;
  const char* graph;  // "" for no graph at all
  bool has_workspace;
  bool writable;
  bool withdrawn;
};
void PrintTo(const WithdrawalCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because the fixture already derives from the test
// base class, which TestWithParam would bring in a second time.
class CodeGraphWithdrawalTest : public CodeSourceToolsTest, public ::testing::WithParamInterface<WithdrawalCase> {};

TEST_P(CodeGraphWithdrawalTest, WithdrawsTheCodeToolsOnlyWhereNothingCouldUseThem) {
  const WithdrawalCase& c = GetParam();
  auto state = std::make_shared<ServedGraphState>();
  if (*c.graph != '\0') {
    ASSERT_TRUE(state->load_file(*scratch_ / c.graph));
  }
  const auto server = server_with_roots({});
  ASSERT_TRUE(register_code_source_tools(*server, state, std::nullopt));
  EXPECT_EQ(code_graph_tools_useless(c.has_workspace, c.writable, *state), c.withdrawn);
  // The tools are registered first and taken off afterwards, so the listing below shows the
  // removal itself and not a registration that never happened.
  if (code_graph_tools_useless(c.has_workspace, c.writable, *state)) unregister_code_graph_tools(*server);
  EXPECT_EQ(listed(*server, "explore"), !c.withdrawn);
  EXPECT_EQ(listed(*server, "read_code_source"), !c.withdrawn);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CodeGraphWithdrawalTest,
    ::testing::Values(WithdrawalCase{"CodeGraph", "code.tsl", false, false, false},
                      WithdrawalCase{"NotesReadOnly", "notes.tsl", false, false, true},
                      WithdrawalCase{"NotesWritable", "notes.tsl", false, true, false},
                      WithdrawalCase{"NotesInWorkspace", "notes.tsl", true, false, false},
                      WithdrawalCase{"NoGraphReadOnly", "", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a graph or a query there is no report: those answers are error results; a search that matches
// nothing is a report.
TEST_F(CodeSourceToolsTest, ExploreAnswersEveryOutcomeAsText) {
  ServedGraphState state;
  EXPECT_EQ(explore_text(state, {{"query", "parse"}}, {}, true), std::string("explore: ") + kNoActiveGraphText);
  ASSERT_TRUE(state.load_file(*scratch_ / "code.tsl"));
  // A missing query and one that is a number get the same answer; 5 is not turned into text.
  for (const nlohmann::json& arguments : {nlohmann::json::object(), nlohmann::json{{"query", 5}}}) {
    EXPECT_EQ(explore_text(state, arguments, {}, true), "explore: missing required argument `query`.") << arguments;
  }
  // A misspelt field is an error even beside a usable query, whereas a known optional field of the
  // wrong type falls back to its default, as the next test shows.
  EXPECT_EQ(explore_text(state, {{"query", "parse"}, {"max_entitys", 1}}, {}, true),
            "explore: unknown field `max_entitys`, expected one of `query`, `max_entities`, `max_depth`, "
            "`include_source`");
  // Empty text is still a query that was given, so it yields a report and not the missing-argument
  // error.
  EXPECT_EQ(explore_text(state, {{"query", ""}}), "## Query\n\n_empty query_\n");
  EXPECT_EQ(explore_text(state, {{"query", "zzzz"}}),
            "## Query\n\n`zzzz`\n\n_No matching Function, Class, Struct, Mixin, Interface, Trait, Protocol or Enum node in this graph._\n");
}

TEST_F(CodeSourceToolsTest, ExploreArgumentsOfTheWrongTypeTakeTheirDefaults) {
  ServedGraphState state;
  ASSERT_TRUE(state.load_file(*scratch_ / "code.tsl"));
  const std::vector<std::string> roots{(*scratch_ / "proj").string()};
  const std::string defaults = explore_text(state, {{"query", "parse"}}, roots);
  // These two checks give the comparisons below their meaning: the default report has entry points
  // and source, so equality is not between two empty answers.
  EXPECT_NE(defaults.find("## Entry points"), std::string::npos) << defaults;
  EXPECT_NE(defaults.find("def parse(self):"), std::string::npos) << defaults;  // a source slice
  EXPECT_EQ(explore_text(state, {{"query", "parse"}, {"max_entities", "5"}, {"max_depth", 2.5}, {"include_source", "false"}}, roots),
            defaults);
  EXPECT_EQ(explore_text(state, {{"query", "parse"}, {"max_entities", -1}}, roots), defaults);
  // A real false is honoured, where the text "false" above was not.
  const std::string without_source = explore_text(state, {{"query", "parse"}, {"include_source", false}}, roots);
  EXPECT_EQ(without_source.find("def parse(self):"), std::string::npos) << without_source;
}

// The heading decides, not the values: both texts hold pkg.a, and just the one under
// qualified_name gains the tip, set off by a blank line.
TEST(ReadCodeSourceTipTest, FollowsResultsThatNameQualifiedNames) {
  std::string named = "qualified_name\npkg.a";
  apply_read_code_source_tip(named);
  EXPECT_EQ(named, std::string("qualified_name\npkg.a\n\n") + kReadCodeSourceTip);
  std::string other = "title\npkg.a";
  apply_read_code_source_tip(other);
  EXPECT_EQ(other, "title\npkg.a");
}

// The expected wording is written out in this file, so a change to either hint's text must be made
// here too.
constexpr const char* kNoMatchTip =
    "No grep matches \u2014 but the active code graph indexes the layout, so a wrong glob won't hide results there. "
    "Try `graph_overview()` then `cypher_query`.";
constexpr const char* kDefinitionTip =
    "Tip: that looks like a definition search. The active code graph resolves definitions and callers exactly \u2014 "
    "e.g. `cypher_query(\"MATCH (f:Function {title:'NAME'}) RETURN f.file_path, f.line_number\")`, and CALLS edges "
    "give callers. Reserve grep for literal text (log strings, comments, config keys).";

// The text field is the answer the tool gave. Where it is "m", some match was found, so a hint can
// come from the pattern alone; the no-match wording brings the other hint.
struct GrepTipCase {
  const char* name;
  const char* tool;
  nlohmann::json arguments;
  const char* text;
  bool code_graph;
  const char* expected;  // "" for no hint
};
void PrintTo(const GrepTipCase& c, std::ostream* os) { *os << c.name; }

class CodeGraphGrepTipTest : public ::testing::TestWithParam<GrepTipCase> {};

TEST_P(CodeGraphGrepTipTest, AdvisesTheGraphWhereItAnswersBetter) {
  const GrepTipCase& c = GetParam();
  EXPECT_EQ(code_graph_grep_tip(c.tool, c.arguments, c.text, c.code_graph).value_or(""), c.expected);
}

// Openers and blanks at the front of the pattern are dropped before it is compared with definition
// keywords: "\(^  fn main" becomes "fn main" and gets the tip, while "^fn" leaves just "fn" and
// does not. Case counts, so "Def parse" gets none. Without a code graph, or for a tool other than
// grep, there is no hint even when the text reports no matches.
INSTANTIATE_TEST_SUITE_P(
    Calls, CodeGraphGrepTipTest,
    ::testing::Values(
        GrepTipCase{"NoMatch", "grep", {{"pattern", "x"}}, "No matches for pattern 'x'.", true, kNoMatchTip},
        GrepTipCase{"NoMatchWithoutCode", "grep", {{"pattern", "x"}}, "No matches for pattern 'x'.", false, ""},
        GrepTipCase{"CaretDef", "grep", {{"pattern", "^def parse"}}, "a.py:1: def parse", true, kDefinitionTip},
        GrepTipCase{"OpenersAndBlanksDropped", "grep", {{"pattern", "\\(^  fn main"}}, "m", true, kDefinitionTip},
        // After the caret and the backslash the rest begins with the letter s.
        GrepTipCase{"EscapedClass", "grep", {{"pattern", "^\\s*def parse"}}, "m", true, ""},
        GrepTipCase{"CaseMatters", "grep", {{"pattern", "Def parse"}}, "m", true, ""},
        GrepTipCase{"TooShort", "grep", {{"pattern", "^fn"}}, "m", true, ""},
        GrepTipCase{"PatternNotText", "grep", {{"pattern", 3}}, "m", true, ""},
        GrepTipCase{"OtherTool", "read_source", {{"pattern", "def x"}}, "No matches for pattern", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp::tools
