/*
 * Checks how a load of edges turns the source and target ids of its rows into nodes: found by id,
 * handed over by node, or created as provisional nodes. The load tests build a fresh graph, write
 * nodes with add_nodes, send a table through add_connections or add_connections_between, and then
 * compare the listed edges, the nodes and the report with what the case expects. The numeric id
 * lookup beneath this is tested alone on a bare IdIndex. A final large load checks that each edge
 * keeps the values of its own row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "edge_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/mutation/endpoint_resolution.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "support/valid_time_declarations.hpp"

namespace tessel::graph::mutation {
namespace {

using tessel::testing::declare_node_valid_time;
using testing::edge;
using testing::frame;
using testing::i;
using testing::Row;
using testing::s;

const Value kTrue = Value::boolean(true);

// One load, the nodes that stand before it and what it must leave behind. An empty existing list
// means that the type is not written at all, so a row naming an id of it meets no node.
struct EndpointCase {
  std::string name;
  std::vector<Row> existing_a;  // ids of type A (one column "id")
  std::vector<Row> existing_b;
  std::string source_type;
  std::string target_type;
  std::vector<Row> rows;  // src, dst[, src_title, dst_title]
  // When set, each row must hold four values, and the last two columns are passed as the title
  // columns of the source and the target.
  bool titles = false;
  // Compared with the whole listing in order, so the lines must be given sorted by their text.
  std::vector<std::string> edges;
  std::vector<std::string> provisional;  // node_text of the nodes marked provisional, sorted
  // Compared whole and in order; their messages must also be exactly the report's
  // diagnostic_messages.
  std::vector<RecordedDiagnostic> diagnostics;
  // Checked against the report's own count, apart from the nodes that the test finds by walking
  // the graph.
  std::uint64_t provisional_count = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const EndpointCase& c, std::ostream* out) { *out << c.name; }

// The edge type is fixed as 'E' in the text, so a case that expects this message has to load edges
// of type E. The count is of nodes made, not of rows that named them.
std::string stub(std::uint64_t n, std::string_view type) {
  return std::to_string(n) + " stub node(s) vivified for missing 'E' endpoints of type '" + std::string(type) +
         "' \u2014 call purge_provisional() to drop any left unpromoted.";
}

// Spells a node as node_text does: id, title, then properties, here the provisional mark alone. A
// provisional node that gets no title from its row takes its id as title, which is why most cases
// pass the same value twice.
std::string provisional_node(const Value& id, const Value& title) {
  return datatypes::value_debug(id) + "|" + datatypes::value_debug(title) + "|_provisional=" +
         datatypes::value_debug(Value::boolean(true)) + ";";
}

class ConnectionBatchEndpoints : public ::testing::TestWithParam<EndpointCase> {};

// Edges, provisional nodes and report are checked separately, so a load that draws the right edges
// but miscounts or mislabels the nodes it made still fails.
TEST_P(ConnectionBatchEndpoints, ResolvesCreatesAndTitlesEndpoints) {
  const EndpointCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  if (!c.existing_a.empty()) {
    ASSERT_TRUE(add_nodes(graph, frame({"id"}, c.existing_a), "A", "id"));
  }
  if (!c.existing_b.empty()) {
    ASSERT_TRUE(add_nodes(graph, frame({"id"}, c.existing_b), "B", "id"));
  }
  std::vector<std::string> columns{"src", "dst"};
  // The column names must grow together with the rows, since a titled case has four values in each
  // row.
  if (c.titles) columns.insert(columns.end(), {"src_title", "dst_title"});
  const auto report =
      add_connections(graph, frame(columns, c.rows), "E", c.source_type, "src", c.target_type, "dst",
                      c.titles ? std::optional<std::string_view>("src_title") : std::nullopt,
                      c.titles ? std::optional<std::string_view>("dst_title") : std::nullopt);
  // A fatal assertion, because the checks below dereference the report.
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(testing::edge_lines(graph), c.edges);
  std::vector<std::string> provisional;
  // Both types are walked whichever ones the case loads, so a provisional node made under the
  // wrong one of the two shows up as well.
  for (const char* type : {"A", "B"}) {
    const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
    // Several cases use only type A and never write a B node, so a type without an index is passed
    // over rather than failed.
    if (!view) continue;
    for (const std::uint32_t node : storage::disk::type_indices_view_to_vec(*view)) {
      const std::string text = testing::node_text(graph, node);
      // The mark is recognised by its property name in the node's text, so nodes written by
      // add_nodes drop out here.
      if (text.find("_provisional=") != std::string::npos) provisional.push_back(text);
    }
  }
  // The walk yields nodes type by type in index order, while the cases list the texts sorted.
  std::sort(provisional.begin(), provisional.end());
  EXPECT_EQ(provisional, c.provisional);
  EXPECT_EQ(report->provisional_nodes, c.provisional_count);
  EXPECT_EQ(report->diagnostics, c.diagnostics);
  std::vector<std::string> messages;
  for (const auto& d : c.diagnostics) messages.push_back(d.message);
  EXPECT_EQ(report->diagnostic_messages, messages);
}

// Held in a function-local static, so the table is built on the first call and the returned
// reference stays valid for the whole run.
const std::vector<EndpointCase>& endpoint_cases() {
  // A missing id becomes one node however often it is named. Rows 1->9 and 2->9 make one node for
  // 9. Rows 7->8, 8->7 and 1->7 name missing ids five times, on both sides, yet make two nodes,
  // because source and target share type A. When the two sides have different types, each type
  // gets its own diagnostic, the source type first, while the report's count covers both: one A
  // and one B give 2.
  static const std::vector<EndpointCase> cases{
      {"TwoRowsOneMissingTargetMakeOneNode", {Row{i(1)}, Row{i(2)}}, {}, "A", "A",
       {Row{i(1), i(9)}, Row{i(2), i(9)}}, false,
       {edge("E", "A", i(1), "A", i(9)), edge("E", "A", i(2), "A", i(9))},
       {provisional_node(i(9), i(9))},
       {{DiagnosticGroup::Stubs, "stubs_vivified", stub(1, "A")}}, 1},
      {"IdMissingOnBothSidesOfOneTypeIsOneNode", {Row{i(1)}}, {}, "A", "A",
       {Row{i(7), i(8)}, Row{i(8), i(7)}, Row{i(1), i(7)}}, false,
       {edge("E", "A", i(1), "A", i(7)), edge("E", "A", i(7), "A", i(8)), edge("E", "A", i(8), "A", i(7))},
       {provisional_node(i(7), i(7)), provisional_node(i(8), i(8))},
       {{DiagnosticGroup::Stubs, "stubs_vivified", stub(2, "A")}}, 2},
      {"EachTypeGetsItsOwnStubDiagnostic", {}, {}, "A", "B", {Row{i(5), s("q")}}, false,
       {edge("E", "A", i(5), "B", s("q"))},
       {provisional_node(i(5), i(5)), provisional_node(s("q"), s("q"))},
       {{DiagnosticGroup::Stubs, "stubs_vivified", stub(1, "A")},
        {DiagnosticGroup::Stubs, "stubs_vivified", stub(1, "B")}}, 2},
      {"IntegerIdFindsNodeStoredAsWholeFloat", {Row{Value::float64(1.0)}}, {Row{s("q")}}, "A", "B",
       {Row{i(1), s("q")}}, false, {edge("E", "A", Value::float64(1.0), "B", s("q"))}, {}, {}, 0},
      {"FractionalFloatFindsNoIntegerNode", {Row{i(1)}}, {Row{s("q")}}, "A", "B",
       {Row{Value::float64(1.5), s("q")}}, false, {edge("E", "A", Value::float64(1.5), "B", s("q"))},
       {provisional_node(Value::float64(1.5), Value::float64(1.5))},
       {{DiagnosticGroup::Stubs, "stubs_vivified", stub(1, "A")}}, 1},
      {"TitlesOfExistingNodesMakeNoNodes", {Row{i(1)}}, {Row{s("p")}, Row{s("q")}, Row{s("r")}}, "A", "B",
       {Row{i(1), s("p"), s("first"), s("P")}, Row{i(1), s("q"), s("second"), s("Q")},
        Row{i(1), s("r"), s("third"), Value::null()}},
       true,
       {edge("E", "A", i(1), "B", s("p")), edge("E", "A", i(1), "B", s("q")), edge("E", "A", i(1), "B", s("r"))}, {},
       {}, 0},
      {"TitleReachesAProvisionalNode", {Row{i(1)}}, {}, "A", "B", {Row{i(1), s("new"), Value::null(), s("New one")}},
       true, {edge("E", "A", i(1), "B", s("new"))}, {provisional_node(s("new"), s("New one"))},
       {{DiagnosticGroup::Stubs, "stubs_vivified", stub(1, "B")}}, 1},
  };
  return cases;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectionBatchEndpoints, ::testing::ValuesIn(endpoint_cases()),
                         [](const ::testing::TestParamInfo<EndpointCase>& info) { return info.param.name; });

struct KnownCase {
  const char* name;
  std::vector<Row> rows;  // src, dst ids as the table names them
  // Per row, the known source and target: an index into the nodes written (A 1, A 2, B p, B q), -1 for
  // kUnknownNode, -2 for a node index past every node.
  std::vector<std::pair<int, int>> known;
  // The ends are the nodes finally chosen, not the ids in the row: row 7->x with known nodes {0,
  // 2} is expected as an edge from A 1 to B p.
  std::vector<std::string> edges;
  std::uint64_t provisional_count = 0;
};

void PrintTo(const KnownCase& c, std::ostream* out) { *out << c.name; }

class KnownEndpointsTest : public ::testing::TestWithParam<KnownCase> {};

// A caller that holds a row's endpoints by node puts the row in without its ids being looked up; a node it does
// not know, past the graph or of the other side's type is looked up by the row's id as any other row.
TEST_P(KnownEndpointsTest, RowsGoToTheKnownNodesOrByTheirIds) {
  const KnownCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}, Row{i(2)}}), "A", "id"));
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{s("p")}, Row{s("q")}}), "B", "id"));
  std::vector<dir_graph::NodeIndex> written;
  // The loops below dereference what get returns for each type without a check, so both indexes
  // are ensured first.
  graph.ensure_id_index("A", nullptr);
  graph.ensure_id_index("B", nullptr);
  // The order of filling is what the numbers in the cases mean: 0 and 1 are the A nodes 1 and 2,
  // and 2 and 3 are the B nodes p and q.
  for (const Value& id : {i(1), i(2)}) written.push_back(graph_id_indices(graph).get("A")->at(id));
  for (const Value& id : {s("p"), s("q")}) written.push_back(graph_id_indices(graph).get("B")->at(id));
  // The negative markers are handled before the cast, which would turn them into huge positions in
  // the vector. Index 900 lies well past the four nodes of this graph.
  const auto node = [&](int k) -> dir_graph::NodeIndex {
    return k == -1 ? kUnknownNode : k == -2 ? dir_graph::NodeIndex{900} : written[static_cast<std::size_t>(k)];
  };
  // One entry for each known pair, so these lists are shorter than the table when a case gives
  // fewer pairs than rows.
  std::vector<dir_graph::NodeIndex> sources, targets;
  for (const auto& [source, target] : c.known) {
    sources.push_back(node(source));
    targets.push_back(node(target));
  }
  const auto report = add_connections_between(graph, frame({"src", "dst"}, c.rows), "E", "A", "src", "B", "dst",
                                               {sources, targets});
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(testing::edge_lines(graph), c.edges);
  EXPECT_EQ(report->provisional_nodes, c.provisional_count);
}

// A row goes to its known nodes only when both of them are usable; otherwise both of its ids are
// looked up. In UnknownNodeIsLookedUpById the row 5->p has known pair {0, -1}: the source A 1 is
// not used, the id 5 is missing, and a provisional node 5 is made, hence the count of 1. The pair
// {2, 0} offers a B node as source and an A node as target, so the row 2->p is resolved by its
// ids.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownEndpointsTest,
    ::testing::Values(
        // Ids the graph does not hold: only the known nodes keep them from becoming provisional nodes.
        KnownCase{"KnownNodesAreNotLookedUp", {Row{i(7), s("x")}, Row{i(8), s("y")}}, {{0, 2}, {1, 3}},
                  {edge("E", "A", i(1), "B", s("p")), edge("E", "A", i(2), "B", s("q"))}, 0},
        KnownCase{"UnknownNodeIsLookedUpById", {Row{i(1), s("q")}, Row{i(5), s("p")}}, {{-1, 3}, {0, -1}},
                  {edge("E", "A", i(1), "B", s("q")), edge("E", "A", i(5), "B", s("p"))}, 1},
        KnownCase{"NodeOfTheOtherTypeIsLookedUpById", {Row{i(2), s("p")}}, {{2, 0}},
                  {edge("E", "A", i(2), "B", s("p"))}, 0},
        KnownCase{"NodePastTheGraphIsLookedUpById", {Row{i(1), s("p")}}, {{-2, -2}},
                  {edge("E", "A", i(1), "B", s("p"))}, 0},
        // Fewer known nodes than rows: the rows past them go by id.
        KnownCase{"ShortListLeavesTheRestToTheirIds", {Row{i(7), s("x")}, Row{i(2), s("q")}}, {{0, 2}},
                  {edge("E", "A", i(1), "B", s("p")), edge("E", "A", i(2), "B", s("q"))}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A table whose endpoints the caller holds is the caller's own, repeats included: identical rows stay one edge
// each, known or looked up, and are not counted; the same rows through the door that counts them say so.
TEST(KnownEndpointsRepeats, IdenticalRowsStayParallelEdgesWithoutTheCount) {
  struct Door {
    const char* name;
    bool held;     // through add_connections_between
    bool known;    // with the endpoints given by node
    bool counted;  // the report carries "identical_rows"
  };
  // Each door gets a new graph, so its load is the first of type E there. Repeated rows of a later
  // load through add_connections merge instead of staying parallel.
  for (const Door& door : {Door{"between, known", true, true, false}, Door{"between, by id", true, false, false},
                           Door{"add_connections", false, false, true}}) {
    DirGraph graph = DirGraph::new_empty();
    ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}, Row{i(2)}}), "A", "id"));
    graph.ensure_id_index("A", nullptr);
    const auto ids = graph_id_indices(graph).get("A");
    // One entry for each of the three rows, so with known nodes no row falls back to its ids.
    const std::vector<dir_graph::NodeIndex> sources(3, ids->at(i(1)));
    const std::vector<dir_graph::NodeIndex> targets(3, ids->at(i(2)));
    // The rows agree in the property w as well as in both ids; a differing value would make them
    // distinct rows.
    const auto rows = frame({"src", "dst", "w"}, {Row{i(1), i(2), s("x")}, Row{i(1), i(2), s("x")},
                                                  Row{i(1), i(2), s("x")}});
    // An empty KnownEndpoints leaves all three rows to be looked up by id, which separates the
    // effect of the door from that of the known nodes.
    const KnownEndpoints known = door.known ? KnownEndpoints{sources, targets} : KnownEndpoints{};
    const auto report = door.held ? add_connections_between(graph, rows, "E", "A", "src", "A", "dst", known)
                                  : add_connections(graph, rows, "E", "A", "src", "A", "dst");
    ASSERT_TRUE(report.has_value()) << door.name << ": " << report.error();
    // The number of edges is the same through all three doors; only the diagnostic differs.
    EXPECT_EQ(testing::edge_lines(graph).size(), 3u) << door.name;
    bool counted = false;
    for (const RecordedDiagnostic& diagnostic : report->diagnostics) counted |= diagnostic.kind == "identical_rows";
    EXPECT_EQ(counted, door.counted) << door.name;
  }
}

// The titles of the last case above, read back: the source node took the third row's title, each target its
// own row's title, and no title column became an edge property.
TEST(ConnectionBatchTitles, TitlesLandOnTheNodesNotTheEdges) {
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}}), "A", "id"));
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{s("p")}, Row{s("q")}, Row{s("r")}}), "B", "id"));
  ASSERT_TRUE(add_connections(graph,
                              frame({"src", "dst", "st", "tt"},
                                    {Row{i(1), s("p"), s("first"), s("P")}, Row{i(1), s("q"), s("second"), s("Q")},
                                     Row{i(1), s("r"), s("third"), Value::null()}}),
                              "E", "A", "src", "B", "dst", "st", "tt"));
  // The result of node_by_id is dereferenced unchecked, so this may only be asked for nodes
  // written above.
  const auto title = [&](const char* type, const Value& id) {
    return storage::storage_node_title(graph_backend(graph), *testing::node_by_id(graph, type, id));
  };
  // All three rows name source 1, with the titles first, second and third, and the last one
  // stands.
  EXPECT_EQ(title("A", i(1)), s("third"));
  EXPECT_EQ(title("B", s("p")), s("P"));
  EXPECT_EQ(title("B", s("q")), s("Q"));
  // The Null title in the third row leaves the node's title alone; as add_nodes was given no title
  // column, that title is the id.
  EXPECT_EQ(title("B", s("r")), s("r"));
  // An edge line ends with its properties, so a final {} shows that neither st nor tt was stored
  // on the edge.
  for (const std::string& line : testing::edge_lines(graph)) EXPECT_EQ(line.substr(line.size() - 2), "{}");
}

TEST(ConnectionBatchStubs, DeclaredLabelGetsItsOwnWording) {
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}}), "A", "id"));
  // The declaration comes before any B node exists, so the only B nodes are the two that the load
  // has to create.
  declare_node_valid_time(
      graph, "B",
      features::temporal::TemporalConfig{"from", "to", features::temporal::ValidityConvention::HalfOpen, std::nullopt,
                                         std::nullopt});
  const auto report = add_connections(graph, frame({"src", "dst"}, {Row{i(1), i(2)}, Row{i(1), i(3)}}), "E", "A", "src",
                                      "B", "dst");
  ASSERT_TRUE(report.has_value()) << report.error();
  // The declared wording takes the place of the usual stub diagnostic and does not come on top of
  // it, hence exactly one. The check is fatal because the next line reads the first element.
  ASSERT_EQ(report->diagnostics.size(), 1u);
  EXPECT_EQ(report->diagnostics[0],
            (RecordedDiagnostic{DiagnosticGroup::Stubs, "stubs_on_declared_label",
                                "2 stub node(s) vivified for missing 'E' endpoints on declared label 'B' carry no "
                                "bounds and are valid at every instant until promoted (call purge_provisional() to "
                                "drop any left unpromoted)."}));
}

// One id put into the index, one id asked for, and whether the second must find the first.
struct LookupCase {
  std::string name;
  Value stored;
  Value asked;
  bool found = false;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

class IdLookup : public ::testing::TestWithParam<LookupCase> {};

// A numeric id finds a node stored under the same number in another numeric kind, and only then.
TEST_P(IdLookup, RetriesOtherNumericKindsHoldingTheSameNumber) {
  const LookupCase& c = GetParam();
  dir_graph::IdIndex index;
  // The index holds this one entry; 42 only serves to recognise that the hit returned its value.
  index.try_emplace(c.stored, 42u);
  const auto found = index.find(c.asked);
  EXPECT_EQ(found.has_value(), c.found);
  if (found) {
    EXPECT_EQ(*found, 42u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IdLookup,
    ::testing::Values(LookupCase{"IntFindsWholeFloat", Value::float64(1.0), i(1), true},
                      LookupCase{"WholeFloatFindsInt", i(3), Value::float64(3.0), true},
                      LookupCase{"FractionFindsNothing", i(1), Value::float64(1.5), false},
                      LookupCase{"IntFindsUniqueId", Value::unique_id(7), i(7), true},
                      LookupCase{"NegativeIntFindsNoUniqueId", Value::unique_id(0xFFFFFFFFu), i(-1), false},
                      LookupCase{"UniqueIdFindsInt", i(9), Value::unique_id(9), true},
                      LookupCase{"FloatBeyondIntRangeFindsNothing", i(INT64_MAX), Value::float64(9.3e18), false},
                      LookupCase{"TextDoesNotFindNumber", i(1), s("1"), false}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// A batch larger than one range of rows makes its rows' values on several threads: every edge must still carry
// its own row's values. The rows are planned by source node, against the row order here, so values placed by
// row position rather than by planned row land on other edges.
TEST(ConnectionBatchValues, EachEdgeOfALargeBatchCarriesItsOwnRow) {
  constexpr std::int64_t kNodes = 97;
  constexpr std::int64_t kRows = 40000;
  DirGraph graph = DirGraph::new_empty();
  std::vector<Row> nodes;
  for (std::int64_t n = 0; n < kNodes; ++n) nodes.push_back(Row{i(n)});
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, nodes), "A", "id"));
  std::vector<Row> rows;
  std::vector<std::string> expected;
  for (std::int64_t r = 0; r < kRows; ++r) {
    // Sources run downwards: row 0 starts at node 96, row 96 at node 0, and row 97 at node 96
    // again.
    const std::int64_t source = kNodes - 1 - r % kNodes;
    // The row number is stored as w, so no two edges have the same line and a value on the wrong
    // edge cannot go unnoticed.
    rows.push_back(Row{i(source), i(r % 7), i(r)});
    expected.push_back(edge("E", "A", i(source), "A", i(r % 7), {{"w", i(r)}}));
  }
  std::sort(expected.begin(), expected.end());  // as the listing sorts its lines
  // 97 sources and 7 targets give only 679 pairs for 40000 rows. The repeats stay separate edges
  // because this is the first load of E; a merging load would leave far fewer.
  ASSERT_TRUE(add_connections(graph, frame({"src", "dst", "w"}, rows), "E", "A", "src", "A", "dst"));
  EXPECT_EQ(testing::edge_lines(graph), expected);
}

}  // namespace
}  // namespace tessel::graph::mutation
