/*
 * Write statements run against a graph whose types declare validity intervals, to pin down which
 * bounds are refused, which are stored with a warning and which pass in silence. Refused
 * statements must give an exact error and leave the graph unchanged; accepted ones must give an
 * exact list of warnings. Each test builds its own graph, in which the intervals are declared
 * first and valid rows are created under them. Both suites also hand their statements to a
 * comparison of disk and in-memory writes. Expected messages are put together by shared helpers,
 * so a change of wording is made in one place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"
#include "support/disk_write_differential.hpp"
#include "support/valid_time_declarations.hpp"
#include "write_test_support.hpp"

// Validity intervals declared by node types, secondary labels and relationship types hold for what CREATE,
// SET and MERGE write: an inverted interval refuses the statement and leaves the graph as it was; an empty
// one is written and warned about once per statement.
namespace tessel::graph::languages::cypher::write {
namespace {

using features::temporal::EmptyWhen;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using statement::ExecuteOptions;
using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;
using testing::RefusalCase;

// `empty_when` stays unset unless given. That is the difference between RENTS and Span, which are
// both closed: only Span states what an empty interval looks like.
TemporalConfig interval(std::string from, std::string to, ValidityConvention convention,
                        std::optional<EmptyWhen> empty_when = std::nullopt) {
  TemporalConfig config;
  config.valid_from = std::move(from);
  config.valid_to = std::move(to);
  config.convention = convention;
  config.empty_when = empty_when;
  return config;
}

// Lease: half open over vf..vt; Span: closed with empty_when to_before_from; RENTS: closed over from..to;
// Plain declares nothing.
dir_graph::DirGraph interval_schema_graph() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  // The declarations come before the CREATE, so the fixture's own rows are written with the
  // intervals already in force.
  declare_node_valid_time(graph, "Lease", interval("vf", "vt", ValidityConvention::HalfOpen));
  declare_node_valid_time(graph, "Span", interval("vf", "vt", ValidityConvention::Closed, EmptyWhen::ToBeforeFrom));
  declare_relationship_valid_time(graph, "RENTS", interval("from", "to", ValidityConvention::Closed));
  const auto created = execute_mut(
      graph,
      "CREATE (l:Lease {id: 1, name: 'l1', vf: date('2024-01-01'), vt: date('2024-02-01')}), "
      "(:Span {id: 2, name: 's1', vf: date('2024-01-10'), vt: date('2024-01-20')}), "
      "(p:Plain {id: 3, name: 'p'}), (l)-[:RENTS {from: date('2024-01-01'), to: date('2024-03-01')}]->(p)",
      ExecuteOptions{});
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns a
  // graph. Execution therefore goes on after a failure, and the `if` keeps the warnings from being
  // read out of an error.
  EXPECT_TRUE(created.has_value()) << created.error().message();
  if (created.has_value()) {
    EXPECT_TRUE(created->warnings.empty());
  }
  return graph;
}

// Builds the part of a refusal that follows its subject; callers put "node '9', " or the
// relationship in front. All five parameters have the same type, so swapped arguments still
// compile: each bound's name comes before its value, and from comes before to.
std::string inverted(std::string_view from, std::string_view from_value, std::string_view to,
                     std::string_view to_value, std::string_view convention) {
  return "the from bound " + std::string(from) + " ('" + std::string(from_value) + "') is after the to bound " +
         std::string(to) + " ('" + std::string(to_value) + "'), an inverted interval under convention '" +
         std::string(convention) + "'";
}

class InvertedIntervals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(InvertedIntervals, RefuseTheStatementAndLeaveTheGraphAsItWas) {
  const RefusalCase& c = GetParam();
  dir_graph::DirGraph graph = interval_schema_graph();
  const std::string before = storage::testing::graph_picture(graph_backend(graph));
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_FALSE(result.has_value()) << "the statement was meant to be refused";
  EXPECT_EQ(result.error().message(), "Cypher execution error: " + c.message);
  // The whole graph is compared, not just the refused row, since a statement may write more than
  // that: one case creates Plain node 8 ahead of the inverted node 9, and neither may remain.
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(graph)), before);
}

// Belongs to refusals under Span only. RENTS is closed too but sets no `empty_when`, so its
// messages end without this hint.
const std::string kEmptyWhenHint =
    "; empty_when 'to_before_from' accepts only a date to bound exactly one day before a date from bound";

// Shared by the three cases that move only vf, to 2024-03-01. The vt of 2024-02-01 is the one
// already stored, so a written bound is checked against the stored other one.
const std::string kLeaseOneLate = "node '1', " + inverted("vf", "2024-03-01", "vt", "2024-02-01", "half_open");

TEST_P(InvertedIntervals, AreRefusedAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(interval_schema_graph(), GetParam().statement);
}

// Nodes are named by id, relationships by the titles of their ends. Bounds given as ISO text are
// refused with the same message as dates. Span node 2 starts on 2024-01-10, so a to bound of
// 2024-01-08 is two days early and refused, while 2024-01-09 would be stored as empty. A label
// brings its interval along, whether it is a secondary label in CREATE or is added by SET after
// the bounds. A bound that is no instant is refused on its own: `vf: 42` fails with no vt given.
INSTANTIATE_TEST_SUITE_P(
    EachWriteClause, InvertedIntervals,
    ::testing::Values(
        RefusalCase{"CreateOfANode",
                    "CREATE (:Lease {id: 9, vf: date('2024-03-01'), vt: date('2024-02-01')})",
                    "node '9', " + inverted("vf", "2024-03-01", "vt", "2024-02-01", "half_open")},
        RefusalCase{"CreateWithBoundsGivenAsText", "CREATE (:Lease {id: 9, vf: '2024-03-01', vt: '2024-02-01'})",
                    "node '9', " + inverted("vf", "2024-03-01", "vt", "2024-02-01", "half_open")},
        RefusalCase{"CreateOfARelationshipWithABoundGivenAsText",
                    "MATCH (a {id: 1}), (b {id: 3}) CREATE (a)-[:RENTS {from: '2024-05-01', "
                    "to: date('2024-04-01')}]->(b)",
                    "RENTS relationship from node 'l1' to node 'p', " +
                        inverted("from", "2024-05-01", "to", "2024-04-01", "closed")},
        RefusalCase{"SetOfARelationshipBoundGivenAsText", "MATCH ()-[r:RENTS]->() SET r.to = '2023-01-01'",
                    "RENTS relationship from node 'l1' to node 'p', " +
                        inverted("from", "2024-01-01", "to", "2023-01-01", "closed")},
        RefusalCase{"CreateThroughASecondaryLabel",
                    "CREATE (:Plain {id: 8}), (:Plain:Span {id: 9, vf: date('2024-01-10'), vt: date('2024-01-08')})",
                    "node '9', " + inverted("vf", "2024-01-10", "vt", "2024-01-08", "closed") + kEmptyWhenHint},
        RefusalCase{"CreateOfARelationship",
                    "MATCH (a {id: 1}), (b {id: 3}) CREATE (a)-[:RENTS {from: date('2024-05-01'), "
                    "to: date('2024-04-01')}]->(b)",
                    "RENTS relationship from node 'l1' to node 'p', " +
                        inverted("from", "2024-05-01", "to", "2024-04-01", "closed")},
        RefusalCase{"SetOfTheFromBound", "MATCH (n {id: 1}) SET n.vf = date('2024-03-01')", kLeaseOneLate},
        RefusalCase{"SetOfAMap", "MATCH (n {id: 1}) SET n += {vf: date('2024-03-01')}", kLeaseOneLate},
        RefusalCase{"SetTwoDaysBeforeUnderClosed", "MATCH (n {id: 2}) SET n.vt = date('2024-01-08')",
                    "node '2', " + inverted("vf", "2024-01-10", "vt", "2024-01-08", "closed") + kEmptyWhenHint},
        RefusalCase{"CreateWithABoundThatIsNoInstant", "CREATE (:Lease {id: 9, vf: 42})",
                    "node '9', property 'vf': the from bound 42 (INTEGER) is not a date, a local datetime, a zoned "
                    "datetime or an ISO date/datetime string (NULL leaves it open)"},
        RefusalCase{"SetOfATextBoundThatReadsAsNoInstant", "MATCH (n {id: 1}) SET n.vt = 'soon'",
                    "node '1', property 'vt': the to bound 'soon' (STRING) is not a date, a local datetime, a zoned "
                    "datetime or an ISO date/datetime string (NULL leaves it open)"},
        // A half-open date end is the midnight that begins its day.
        RefusalCase{"CreateHalfOpenWithATimeOnTheToDay",
                    "CREATE (:Lease {id: 9, vf: localdatetime('2024-03-01T10:00:00'), vt: date('2024-03-01')})",
                    "node '9', " + inverted("vf", "2024-03-01 10:00:00", "vt", "2024-03-01", "half_open")},
        RefusalCase{"SetOfALabelThatDeclaresTheBounds",
                    "MATCH (n {id: 3}) SET n.vf = date('2024-02-01'), n.vt = date('2024-01-01'), n:Lease",
                    "node '3', " + inverted("vf", "2024-02-01", "vt", "2024-01-01", "half_open")},
        RefusalCase{"SetOfARelationshipBound", "MATCH ()-[r:RENTS]->() SET r.to = date('2023-01-01')",
                    "RENTS relationship from node 'l1' to node 'p', " +
                        inverted("from", "2024-01-01", "to", "2023-01-01", "closed")},
        RefusalCase{"MergeOnMatchSet", "MERGE (n:Lease {id: 1}) ON MATCH SET n.vf = date('2024-03-01')",
                    kLeaseOneLate}),
    [](const auto& info) { return info.param.name; });

struct WarningCase {
  std::string name;
  std::string statement;
  // The full expected list, in order; an empty one means that the statement must not warn.
  std::vector<std::string> warnings;
};
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class EmptyIntervals : public ::testing::TestWithParam<WarningCase> {};

TEST_P(EmptyIntervals, AreWrittenAndWarnedAboutOnce) {
  const WarningCase& c = GetParam();
  dir_graph::DirGraph graph = interval_schema_graph();
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  // ASSERT, since the next line reads the result and must not run on an error.
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->warnings, c.warnings);
}

// `counts` gives the empty intervals out of the rows examined: two leases created, one of them
// empty, make "1 of 2". `first` names the row by title after a SET and by id after a CREATE.
std::string empty_warning(std::string_view counts, std::string_view rule, std::string_view first) {
  return std::string(counts) + " rows written have an empty interval " + std::string(rule) +
         " and are valid at no instant; the first is " + std::string(first) +
         ". They are stored and counted in db.temporal.declarations() as empty_rows.";
}

// A half-open interval leaves out its to bound, so equal bounds hold no instant. A closed one
// includes it, so equal dates still cover a day, and emptiness has to be written as a to bound one
// day before the from bound.
const std::string kHalfOpenRule = "under convention 'half_open' (the from bound equals the to bound)";
const std::string kClosedRule =
    "under convention 'closed' with empty_when 'to_before_from' (the to bound is the day before the from bound)";

// Only the statement is passed on; the expected warnings are checked by the in-memory test above.
TEST_P(EmptyIntervals, AreWrittenAndWarnedAboutAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(interval_schema_graph(), GetParam().statement);
}

// Rows are counted per node, not per match: UNWIND reaches node 1 three times and still gives "1
// of 1". Checking waits for the last SET item: with vf moved to 2024-06-01 while vt is still
// 2024-02-01 the interval would be inverted, but vt then moves to 2024-07-01 and nothing is
// reported. A lease from midnight of its to day has equal bounds and is merely empty, whereas the
// refusal case starting at 10:00 that day is inverted.
INSTANTIATE_TEST_SUITE_P(
    EachWriteClause, EmptyIntervals,
    ::testing::Values(
        WarningCase{"SetOfEqualBoundsUnderHalfOpenNamesTheTitle", "MATCH (n {id: 1}) SET n.vt = n.vf",
                    {empty_warning("1 of 1", kHalfOpenRule, "node 'l1'")}},
        WarningCase{"SetOfABoundGivenAsTextReadsItAsADate", "MATCH (n {id: 1}) SET n.vt = '2024-01-01'",
                    {empty_warning("1 of 1", kHalfOpenRule, "node 'l1'")}},
        WarningCase{"SetOfTheDayBeforeUnderClosed", "MATCH (n {id: 2}) SET n.vt = date('2024-01-09')",
                    {empty_warning("1 of 1", kClosedRule, "node 's1'")}},
        WarningCase{"OneNodeOverManyRowsIsExaminedOnce",
                    "UNWIND [1, 2, 3] AS i MATCH (n {id: 1}) SET n.vt = n.vf",
                    {empty_warning("1 of 1", kHalfOpenRule, "node 'l1'")}},
        WarningCase{"CreateNamesTheNodeByItsId",
                    "CREATE (:Lease {id: 7, name: 'seven', vf: date('2024-01-01'), vt: date('2024-01-01')}), "
                    "(:Lease {id: 6, vf: date('2024-01-01'), vt: date('2024-01-02')})",
                    {empty_warning("1 of 2", kHalfOpenRule, "node '7'")}},
        WarningCase{"BoundsMovedTogetherAreCheckedAfterTheLastItem",
                    "MATCH (n {id: 1}) SET n.vf = date('2024-06-01'), n.vt = date('2024-07-01')",
                    {}},
        WarningCase{"CreateHalfOpenFromMidnightOfTheToDay",
                    "CREATE (:Lease {id: 9, vf: localdatetime('2024-03-01T00:00:00'), vt: date('2024-03-01')})",
                    {empty_warning("1 of 1", kHalfOpenRule, "node '9'")}},
        WarningCase{"AWriteOfNoBoundChecksNothing", "MATCH (n {id: 1}) SET n.note = 'x', n:Extra", {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
