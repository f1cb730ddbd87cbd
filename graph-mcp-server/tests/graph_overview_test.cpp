/*
 * Tests how the overview tool turns JSON arguments into description options, which arguments it
 * refuses, and what `describe_graph` writes for small graphs. Decoding is checked on its own
 * first, then through `graph_overview_call` on a state that serves no graph. The description tests
 * create their nodes with Cypher and pass the graph straight to `describe_graph`, without any
 * served state. The last test covers the header line that describes the active graph.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph/engine/graph_writes.hpp"
#include "tools/graph_overview.hpp"
#include "tools/graph_reload.hpp"

namespace tessel::mcp::tools {
namespace {

// A selection is a switch with a list: off, on without names for everything, or on with the names
// wanted. `{}` in the table stands for off.
struct DecodeCase {
  const char* name;
  std::optional<nlohmann::json> arguments;
  bool bare;
  std::vector<std::string> types;
  DetailSelection connections;
  DetailSelection cypher;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeOverviewArgsTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeOverviewArgsTest, MapsSelections) {
  const auto decoded = decode_overview_args(GetParam().arguments);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->bare, GetParam().bare);
  EXPECT_EQ(decoded->options.types, GetParam().types);
  EXPECT_EQ(decoded->options.connections.on, GetParam().connections.on);
  EXPECT_EQ(decoded->options.connections.names, GetParam().connections.names);
  EXPECT_EQ(decoded->options.cypher.on, GetParam().cypher.on);
  EXPECT_EQ(decoded->options.cypher.names, GetParam().cypher.names);
}

// A call is bare when no member holds a value, so null counts as missing, but `false` and `[]` do
// not. For `cypher` an empty list switches the section on for everything, whereas an empty `types`
// simply stays empty. `B` before `A` shows that names keep the caller's order and are not sorted.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DecodeOverviewArgsTest,
    ::testing::Values(
        DecodeCase{"absent", std::nullopt, true, {}, {}, {}},
        DecodeCase{"empty_object", nlohmann::json::object(), true, {}, {}, {}},
        DecodeCase{"nulls_are_absent", nlohmann::json{{"types", nullptr}, {"connections", nullptr}}, true, {}, {}, {}},
        // false and an empty list describe the same inventory, yet the call is no longer bare.
        DecodeCase{"false_is_not_bare", nlohmann::json{{"cypher", false}}, false, {}, {}, {}},
        DecodeCase{"empty_types_is_not_bare", nlohmann::json{{"types", nlohmann::json::array()}}, false, {}, {}, {}},
        DecodeCase{"empty_list_means_all", nlohmann::json{{"cypher", nlohmann::json::array()}}, false, {}, {},
                   {true, {}}},
        DecodeCase{"named_in_order", nlohmann::json{{"types", {"B", "A"}}, {"connections", {"CALLS", "DEFINES"}}},
                   false, {"B", "A"}, {true, {"CALLS", "DEFINES"}}, {}},
        DecodeCase{"null_members_absent", nlohmann::json{{"types", nullptr}, {"connections", true}}, false, {},
                   {true, {}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  nlohmann::json arguments;
  std::string error;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedOverviewArgsTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedOverviewArgsTest, NamesTheShapeThatFailed) {
  // The state serves no graph, so getting the argument error and not the no-graph text shows that
  // the arguments are decoded first.
  ServedGraphState state;
  const auto result = graph_overview_call(state, GetParam().arguments);
  EXPECT_EQ(result["isError"], true);
  EXPECT_EQ(result["content"][0]["text"], "invalid arguments: " + GetParam().error);
}

const std::string kMismatch = "data did not match any variant of untagged enum DetailSelection";

// A selection takes a boolean or a list of strings, so a lone `"CALLS"` is not read as a list of
// one, and a single number spoils a whole list. `types` takes a list only and so fails with a
// message of its own. In these braces `{{"a", 1}}` builds the object `{"a": 1}`, not a list within
// a list.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RefusedOverviewArgsTest,
    ::testing::Values(RefusalCase{"unknown_member", {{"depth", 3}, {"connections", true}},
                                  "unknown field `depth`, expected one of `types`, `connections`, `cypher`"},
                      RefusalCase{"number", {{"connections", 3}}, kMismatch},
                      RefusalCase{"single_text", {{"connections", "CALLS"}}, kMismatch},
                      RefusalCase{"map", {{"cypher", {{"a", 1}}}}, kMismatch},
                      RefusalCase{"list_with_number", {{"cypher", {"MATCH", 1}}}, kMismatch},
                      RefusalCase{"types_text", {{"types", "Person"}}, "invalid type: string \"Person\", expected a sequence"},
                      RefusalCase{"not_an_object", nlohmann::json::array(), "invalid type: sequence, expected struct OverviewArgs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphOverviewCall, WithoutAGraphSaysHowToGetOne) {
  ServedGraphState state;
  const auto result = graph_overview_call(state, std::nullopt);
  EXPECT_EQ(result["isError"], true);
  EXPECT_EQ(result["content"][0]["text"], kNoActiveGraphText);
}

// The advice is the same constant the overview gives, behind this tool's own prefix.
TEST(ReloadGraph, WithoutAGraphSaysHowToGetOne) {
  ServedGraphState state;
  const auto outcome = reload_graph(state, true);
  EXPECT_TRUE(outcome.is_error);
  EXPECT_EQ(outcome.text, std::string("reload_graph error: ") + kNoActiveGraphText);
}

// The tool cuts sample texts at 40 characters, counted as characters, not bytes.
TEST(DescribeGraph, CutsSampleTextsAtFortyCharacters) {
  graph::engine::Engine engine(1);
  graph::engine::Graph graph = graph::engine::new_empty_graph();
  std::string wide;
  // 41 characters are one over the limit. Each takes two bytes in UTF-8, so the text is 82 bytes
  // long.
  for (int i = 0; i < 41; ++i) wide += "\u00e9";
  std::string cut;
  // A cut text keeps 37 characters and gets `...`, which makes 40 in all. A cut counted in bytes
  // would come much earlier and could split a character.
  for (int i = 0; i < 37; ++i) cut += "\u00e9";
  ASSERT_TRUE(graph::engine::execute_write(engine, graph,
                                           "CREATE (:Note {id: 'n1', exact: '" + std::string(40, 'a') + "', wide: '" +
                                               wide + "'})",
                                           {}));
  DescriptionOptions options;
  options.types = {"Note"};
  const auto described = describe_graph(graph, options);
  ASSERT_TRUE(described) << described.error();
  // Exactly 40 characters are still within the limit, so this text stays whole.
  EXPECT_NE(described->find("<prop name=\"exact\" type=\"String\" unique=\"1\" vals=\"" + std::string(40, 'a') + "\"/>"),
            std::string::npos)
      << *described;
  EXPECT_NE(described->find("<prop name=\"wide\" type=\"String\" unique=\"1\" vals=\"" + cut + "...\"/>"),
            std::string::npos)
      << *described;
}

// Named relationship types and the Cypher reference come after the engine's listing; types are then ignored.
TEST(DescribeGraph, SectionsIgnoreTypesAndUnknownTypesFail) {
  graph::engine::Engine engine(1);
  graph::engine::Graph graph = graph::engine::new_empty_graph();
  ASSERT_TRUE(graph::engine::execute_write(engine, graph, "CREATE (:Person {id: 'a'})-[:KNOWS]->(:Person {id: 'b'})", {}));
  // One `options` object runs through the whole test and each step builds on what the last one
  // left in it, so the steps cannot be moved around freely.
  DescriptionOptions options;
  options.types = {"Persn"};
  const auto refused = describe_graph(graph, options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Node type 'Persn' not found. Did you mean 'Person'? Available: Person");
  // `types` still holds the name that was just refused. That the call now succeeds is what shows
  // it is no longer looked at.
  options.connections = {true, {}};
  options.cypher = {true, {"WHERE"}};
  const auto sections = describe_graph(graph, options);
  ASSERT_TRUE(sections) << sections.error();
  // Matching the start of the text also pins the order of the sections: relationship types first,
  // then the Cypher reference.
  EXPECT_TRUE(sections->starts_with("<connections>\n  <conn type=\"KNOWS\" count=\"1\" from=\"Person\" to=\"Person\"/>\n"
                                    "</connections>\n<cypher>\n  <WHERE>\n"))
      << *sections;
  EXPECT_EQ(sections->find("<type "), std::string::npos) << *sections;
  // A topic the reference does not have fails the call with the engine's message, whatever came before it.
  options.cypher = {true, {"WHERE", "GRAPHQL"}};
  const auto unknown = describe_graph(graph, options);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().starts_with("Unknown Cypher topic 'GRAPHQL'. Available: MATCH, WHERE, FILTER, "))
      << unknown.error();
  // All of it is the overview, its hint written as a tool call.
  options.connections = {};
  // With connections switched off again, the reference is the only section left and has to open
  // the text.
  options.cypher = {true, {}};
  const auto overview = describe_graph(graph, options);
  ASSERT_TRUE(overview) << overview.error();
  EXPECT_TRUE(overview->starts_with("<cypher>\n  <clauses>\n")) << *overview;
  EXPECT_TRUE(overview->ends_with("  <hint>Use graph_overview(cypher=['MATCH','cluster','spatial',...]) for detailed "
                                  "docs with examples.</hint>\n</cypher>\n"));
}

// Named relationship types get the engine's detail; a name the graph does not have is an error naming those it has.
TEST(DescribeGraph, NamedConnectionsGiveTheEngineDetail) {
  graph::engine::Engine engine(1);
  graph::engine::Graph graph = graph::engine::new_empty_graph();
  ASSERT_TRUE(graph::engine::execute_write(engine, graph,
                                           "CREATE (:Person {id: 'a', name: 'Ada'})-[:KNOWS {since: 2001}]->"
                                           "(:Person {id: 'b', name: 'Bob'})",
                                           {}));
  DescriptionOptions options;
  // Naming a type changes the form of the answer: `KNOWS` gets an element of its own with endpoint
  // pairs and properties, where the plain listing gives one `<conn>` line.
  options.connections = {true, {"KNOWS"}};
  const auto detail = describe_graph(graph, options);
  ASSERT_TRUE(detail) << detail.error();
  EXPECT_TRUE(detail->starts_with("<connections>\n  <KNOWS count=\"1\">\n    <endpoints>\n      <pair from=\"Person\" "
                                  "to=\"Person\" count=\"1\"/>\n    </endpoints>\n"))
      << *detail;
  // The graph has a single relationship with `since`, hence one non-null value and one distinct
  // value.
  EXPECT_NE(detail->find("<prop name=\"since\" type=\"Int64\" non_null=\"1\" unique=\"1\" vals=\"2001\"/>"),
            std::string::npos)
      << *detail;
  options.connections = {true, {"LIKES"}};
  const auto refused = describe_graph(graph, options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Connection type 'LIKES' not found. Available: KNOWS");
}

TEST(ActiveGraphHeader, QuotesTheRootAndGivesTheLoad) {
  ActiveGraph active;
  // A quote or a line break in the path would break up the one-line header, so both come out as
  // backslash sequences. In the raw string below, `\n` is two characters, a backslash and an n.
  active.root = std::filesystem::path("/srv/a \"b\"\n.tsl");
  // 1,700,000,000 seconds after the Unix epoch is 22:13:20 UTC on 14 November 2023.
  active.loaded_at = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  active.load_count = 3;
  const std::string header = active_graph_header(active);
  // The age depends on the clock during the run, so the header is checked up to that value and
  // again after it.
  EXPECT_TRUE(header.starts_with(R"(<active_graph root="/srv/a \"b\"\n.tsl" loaded_at="2023-11-14T22:13:20Z" age=")"))
      << header;
  EXPECT_TRUE(header.ends_with(R"(" load="3" state="clean"/>)")) << header;
  EXPECT_EQ(header.find("file_saved"), std::string::npos);
}

}  // namespace
}  // namespace tessel::mcp::tools
