/*
 * Checks two things about the rows of an edge load: how identical rows are kept, dropped and
 * reported, and that a refused load leaves the graph as it was. The first group loads small tables
 * and compares the number of new edges and the identical_rows diagnostic. The second group takes a
 * text of the whole graph before a load that must fail, and expects the exact message and the same
 * text afterwards. Its offending rows are placed so that a partial write would show.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edge_fixture.hpp"
#include "graph/dir_graph/connection_batch.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/relationship_constraints.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::mutation {
namespace {

using testing::fixed;
using testing::frame;
using testing::i;
using testing::Row;
using testing::s;

// A table with repeated rows, the switches that decide their fate and what must come of them.
struct IdenticalCase {
  std::string name;
  std::vector<std::string> columns;
  std::vector<Row> rows;
  // Passed as the last argument of add_connections; when set, repeats are dropped instead of kept
  // and no diagnostic is expected.
  bool distinct = false;
  bool second_load = false;  // an earlier load of the type from the same source type came first
  // The edges added by the load under test, without the one from the earlier load.
  std::size_t edges = 0;
  // The beginning of the expected message; empty means that there must be no identical_rows
  // diagnostic at all.
  std::optional<std::string> diagnostic_start;
};

void PrintTo(const IdenticalCase& c, std::ostream* out) { *out << c.name; }

class IdenticalRows : public ::testing::TestWithParam<IdenticalCase> {};

TEST_P(IdenticalRows, CountsRepeatsOfAFirstLoad) {
  const IdenticalCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}, Row{i(2)}, Row{i(3)}}), "N", "id"));
  // The edge 3->3 is a pair that no case names, so it makes the type known without being met by
  // the rows under test.
  if (c.second_load) {
    ASSERT_TRUE(add_connections(graph, frame({"a", "b"}, {Row{i(3), i(3)}}), "T", "N", "a", "N", "b"));
  }
  const std::size_t before = testing::edge_lines(graph).size();
  const auto report = add_connections(graph, frame(c.columns, c.rows), "T", "N", "a", "N", "b", std::nullopt,
                                      std::nullopt, std::nullopt, c.distinct);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(testing::edge_lines(graph).size() - before, c.edges);
  // Loads that create provisional nodes report other diagnostics too, so only the kind under test
  // is collected.
  std::vector<RecordedDiagnostic> identical;
  for (const auto& d : report->diagnostics) {
    if (d.kind == "identical_rows") identical.push_back(d);
  }
  if (!c.diagnostic_start) {
    EXPECT_TRUE(identical.empty());
    return;
  }
  // Fatal, because the checks below read the first element.
  ASSERT_EQ(identical.size(), 1u);
  EXPECT_EQ(identical[0].group, DiagnosticGroup::DataQuality);
  EXPECT_EQ(identical[0].message.substr(0, c.diagnostic_start->size()), *c.diagnostic_start);
  // The identical_rows message must come last, after any about provisional nodes.
  EXPECT_EQ(report->diagnostic_messages.back(), identical[0].message);
}

// Rows are identical only when the ids and all property values agree: 1->2 with w = 1, 2, 1 leaves
// two edges under distinct. The message speaks of pairs when the table has only ids, and of
// combinations when it has properties: 1->2 twice and 2->1 once, all with w = 5, are 3
// relationships on 2 combinations. After an earlier load the two equal rows merge into one edge
// and nothing is reported.
const std::vector<IdenticalCase>& identical_cases() {
  static const std::vector<IdenticalCase> cases{
      {"ThreeIdenticalRowsBecomeThreeEdges", {"a", "b"}, {Row{i(1), i(2)}, Row{i(1), i(2)}, Row{i(1), i(2)}}, false,
       false, 3,
       "relationship type 'T': 3 relationships were created on 1 distinct (source, target) pairs, with up to 3 "
       "identical copies of one; identical copies are kept by default."},
      {"DistinctKeepsOne", {"a", "b"}, {Row{i(1), i(2)}, Row{i(1), i(2)}, Row{i(1), i(2)}}, true, false, 1,
       std::nullopt},
      {"DifferentValuesAreDifferentKeys", {"a", "b", "w"}, {Row{i(1), i(2), i(1)}, Row{i(1), i(2), i(2)}}, false,
       false, 2, std::nullopt},
      {"DistinctKeepsRowsWithDifferentValues", {"a", "b", "w"},
       {Row{i(1), i(2), i(1)}, Row{i(1), i(2), i(2)}, Row{i(1), i(2), i(1)}}, true, false, 2, std::nullopt},
      {"PropertiesNameCombinations", {"a", "b", "w"},
       {Row{i(1), i(2), i(5)}, Row{i(1), i(2), i(5)}, Row{i(2), i(1), i(5)}}, false, false, 3,
       "relationship type 'T': 3 relationships were created on 2 distinct (source, target, properties) combinations, "
       "with up to 2 identical copies of one;"},
      {"ProvisionalEndpointsAreCountedToo", {"a", "b"}, {Row{i(1), i(50)}, Row{i(1), i(50)}}, false, false, 2,
       "relationship type 'T': 2 relationships were created on 1 distinct (source, target) pairs, with up to 2"},
      {"DistinctDropsRepeatsOnProvisionalEndpoints", {"a", "b"}, {Row{i(1), i(50)}, Row{i(1), i(50)}}, true, false, 1,
       std::nullopt},
      {"LaterLoadIsNotCounted", {"a", "b"}, {Row{i(1), i(2)}, Row{i(1), i(2)}}, false, true, 1, std::nullopt},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, IdenticalRows, ::testing::ValuesIn(identical_cases()),
                         [](const ::testing::TestParamInfo<IdenticalCase>& info) { return info.param.name; });

// ---- refused batches ----

struct ConnectionRefusalCase {
  // One load that must be refused. The type and field names default to valid ones, so a case
  // changes only what it is about.
  std::string name;
  // Runs after the nodes and the first edge are in place, to add the constraint or the name that
  // the load will run into.
  std::function<void(DirGraph&)> declare;
  std::vector<std::string> columns;
  std::vector<Row> rows;
  std::string source_type = "N";
  std::string source_field = "a";
  std::string target_field = "b";
  std::optional<std::string> mode;
  // The refusal's text, read after the refused load (the recorded violation is read from the graph's slot).
  std::function<std::string(DirGraph&)> message;
  // Stands after message so that the cases without a title column can leave it out of their
  // initialiser.
  std::optional<std::string> target_title = std::nullopt;
};

void PrintTo(const ConnectionRefusalCase& c, std::ostream* out) { *out << c.name; }

// N holds 1, 2 and 3, and 1->2 of type E carries the largest Int64 and a text: each case's offending row
// comes last, after rows that a batch writing as it went would already have written (a new edge, a new
// provisional node, a title).
class ConnectionBatchRefusal : public ::testing::TestWithParam<ConnectionRefusalCase> {
 protected:
  // The edge loaded here makes the tested load a later one of type E, so its rows merge and "sum"
  // has a stored value to add to.
  void SetUp() override {
    ASSERT_TRUE(add_nodes(graph, frame({"id", "title"}, {Row{i(1), s("one")}, Row{i(2), s("two")}, Row{i(3), s("three")}}),
                          "N", "id"));
    ASSERT_TRUE(add_connections(graph, frame({"a", "b", "v", "t"}, {Row{i(1), i(2), i(INT64_MAX), s("x")}}), "E", "N",
                                "a", "N", "b"));
  }

  DirGraph graph = DirGraph::new_empty();
};

TEST_P(ConnectionBatchRefusal, LeavesTheGraphAsItWas) {
  const ConnectionRefusalCase& c = GetParam();
  c.declare(graph);
  // Taken after declare, so that what the case itself put into the graph does not count as a
  // change made by the load.
  const std::string before = testing::graph_state_with_edges(graph);
  const auto result = add_connections(graph, frame(c.columns, c.rows), "E", c.source_type, c.source_field, "N",
                                      c.target_field, std::nullopt, c.target_title, c.mode);
  ASSERT_FALSE(result.has_value());
  // The message is built only now because some cases read the violation that the failed load has
  // just recorded.
  EXPECT_EQ(result.error(), c.message(graph));
  EXPECT_EQ(testing::graph_state_with_edges(graph), before);
}

const std::vector<ConnectionRefusalCase>& connection_refusal_cases() {
  // For cases in which the arguments or the rows alone cause the refusal.
  const auto nothing = [](DirGraph&) {};
  // The column checks look at the source first: an empty frame lacks both id columns, yet the
  // error names 'a'. The type 'Ghost' is refused although its only row has a Null source id, so
  // the type is checked even when no row would need it.
  static const std::vector<ConnectionRefusalCase> cases{
      {"UnknownMode",
       nothing,
       {"a", "b"},
       {Row{i(1), i(3)}},
       "N",
       "a",
       "b",
       "merge",
       [](const DirGraph&) {
         return fixed("Unknown conflict handling mode: 'merge'. Valid options: 'update' (default), 'replace', "
                      "'skip', 'preserve', 'sum'");
       }},
      {"MissingSourceIdColumn",
       nothing,
       {"a", "b"},
       {Row{i(1), i(3)}},
       "N",
       "x",
       "b",
       std::nullopt,
       [](const DirGraph&) { return fixed("Source ID column 'x' not found in DataFrame. Available columns: [a, b]"); }},
      {"MissingTargetIdColumn",
       nothing,
       {"a", "b"},
       {Row{i(1), i(3)}},
       "N",
       "a",
       "y",
       std::nullopt,
       [](const DirGraph&) { return fixed("Target ID column 'y' not found in DataFrame. Available columns: [a, b]"); }},
      {"EmptyFrameFailsAtTheIdColumns",
       nothing,
       {},
       {},
       "N",
       "a",
       "b",
       std::nullopt,
       [](const DirGraph&) { return fixed("Source ID column 'a' not found in DataFrame. Available columns: []"); }},
      {"UnknownSourceTypeWithOnlyNullIds",
       nothing,
       {"a", "b"},
       {Row{Value::null(), i(3)}},
       "Ghost",
       "a",
       "b",
       std::nullopt,
       [](const DirGraph&) { return fixed("Source type 'Ghost' does not exist in graph"); }},
      {"SumLeavesInt64",
       nothing,
       {"a", "b", "v"},
       {Row{i(3), i(1), i(1)}, Row{i(1), i(99), i(1)}, Row{i(1), i(2), i(1)}},
       "N",
       "a",
       "b",
       "sum",
       [](const DirGraph&) {
         // Row 2 is the third row, 1->2, which meets the stored INT64_MAX and adds 1. The rows
         // before it would have made the edge 3->1 and a provisional node 99, neither of which may
         // remain.
         return fixed("row 2 (0-based) of the load, property 'v': conflict_handling 'sum': 9223372036854775807 + 1 "
                      "does not fit in Int64; nothing was written");
       }},
      {"SumLeavesInt64WhereAPropertyTypeConstraintJudgesTheMergedValue",
       [](DirGraph& g) {
         // With this constraint the merged value of v also has to be checked against a type; the
         // refusal must still be the one about the sum.
         g.catalogue_for_write().declare_rel_property_type_constraint("E", "v", schema::PropertyType::Integer);
       },
       {"a", "b", "v"},
       {Row{i(3), i(1), i(1)}, Row{i(1), i(99), i(1)}, Row{i(1), i(2), i(1)}},
       "N",
       "a",
       "b",
       "sum",
       [](const DirGraph&) {
         return fixed("row 2 (0-based) of the load, property 'v': conflict_handling 'sum': 9223372036854775807 + 1 "
                      "does not fit in Int64; nothing was written");
       }},
      {"SumBelowInt64NamesTheLaterPropertyOfANewPair",
       nothing,
       {"a", "b", "u", "w"},
       {Row{i(3), i(2), i(1), i(INT64_MIN)}, Row{i(1), i(3), i(0), i(0)}, Row{i(3), i(2), i(1), i(-1)}},
       "N",
       "a",
       "b",
       "sum",
       [](const DirGraph&) {
         // The pair 3->2 is not stored, so the sum is between rows 0 and 2 of the load itself. For
         // u it is 1 + 1 = 2, which fits; for w it is INT64_MIN - 1, so the message must name the
         // second property.
         return fixed("row 2 (0-based) of the load, property 'w': conflict_handling 'sum': -9223372036854775808 + -1 "
                      "does not fit in Int64; nothing was written");
       }},
      {"SumOfRepeatsOnAProvisionalNodeLeavesInt64",
       nothing,
       {"a", "b", "v"},
       {Row{i(3), i(1), i(5)}, Row{i(1), i(77), i(INT64_MIN)}, Row{i(1), i(77), i(-1)}},
       "N",
       "a",
       "b",
       "sum",
       [](const DirGraph&) {
         // Node 77 does not exist yet, so rows 1 and 2 meet on an edge whose target is itself only
         // planned.
         return fixed("row 2 (0-based) of the load, property 'v': conflict_handling 'sum': -9223372036854775808 + -1 "
                      "does not fit in Int64; nothing was written");
       }},
      {"ProvisionalNodeBreaksAPropertyType",
       [](DirGraph& g) {
         // The missing id "nine" would become the id of a provisional node, which makes that node
         // break the constraint.
         g.catalogue_for_write().declare_property_type_constraint("N", "id", schema::PropertyType::Integer);
       },
       {"a", "b"},
       {Row{i(3), i(1)}, Row{i(1), s("nine")}},
       "N",
       "a",
       "b",
       std::nullopt,
       [](DirGraph& g) {
         // The recorded violation is the expected text. If the load recorded none, "(none)" makes
         // the comparison fail readably instead of reading through an empty slot.
         return dir_graph::graph_last_violation_slot(g) ? dir_graph::graph_last_violation_slot(g)->message : "(none)";
       }},
      {"TitleBreaksAPropertyType",
       [](DirGraph& g) {
         // The titles already stored are strings, so only the integers 7 and 12 from the table's
         // tt column break the constraint.
         g.catalogue_for_write().declare_property_type_constraint("N", "title", schema::PropertyType::String);
       },
       {"a", "b", "tt"},
       {Row{i(3), i(1), i(7)}, Row{i(1), i(2), i(12)}},
       "N",
       "a",
       "b",
       std::nullopt,
       [](DirGraph& g) {
         return dir_graph::graph_last_violation_slot(g) ? dir_graph::graph_last_violation_slot(g)->message : "(none)";
       },
       "tt"},
      {"RelationshipNotNull",
       [](DirGraph& g) {
         // The third row has no value for w; the second would already have created a provisional
         // node 50.
         g.catalogue_for_write().declare_rel_not_null_constraint("E", "w");
       },
       {"a", "b", "w"},
       {Row{i(3), i(1), i(1)}, Row{i(1), i(50), i(2)}, Row{i(2), i(3), Value::null()}},
       "N",
       "a",
       "b",
       std::nullopt,
       [](const DirGraph&) { return schema::constraint_error_message(dir_graph::rel_not_null_violation("E", "w")); }},
      {"InternerCollision",
       [](DirGraph& g) {
         // Enters another name under the key of "colour", so the load finds its column's key
         // taken. A failed assertion here leaves only this function, not the test.
         ASSERT_TRUE(graph_try_intern(g, storage::InternedKey::from_name("colour"), "impostor"));
       },
       {"a", "b", "colour"},
       {Row{i(3), i(1), s("red")}},
       "N",
       "a",
       "b",
       std::nullopt,
       [](const DirGraph&) {
         // The key's number is computed from the name, so the expected text does not depend on a
         // fixed hash value.
         return "InternedKey hash collision at " + std::to_string(storage::InternedKey::from_name("colour").value) +
                ": 'colour' conflicts with 'impostor'";
       }},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionBatchRefusal, ::testing::ValuesIn(connection_refusal_cases()),
                         [](const ::testing::TestParamInfo<ConnectionRefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
