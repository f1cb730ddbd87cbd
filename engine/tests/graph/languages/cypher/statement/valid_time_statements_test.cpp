/*
 * Builds small graphs whose nodes and relationships carry validity bounds, runs Cypher text
 * against them and compares the rendered rows or the whole error text with exact expectations. Two
 * tables of cases go through one fixture, which runs each case on a graph in memory and again on
 * the same graph reopened from disk. Tests that write or undeclare build a graph of their own,
 * because the fixture's graph is shared between cases. Expected rows follow from the dates in the
 * two graph builders, so a changed bound there shifts results in several tables at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "code_graph_by_value.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/valid_time_declarations.hpp"

// Statements run as of a valid-time instant, through the statement driver: what FOR VALID_TIME AS OF shows
// and hides (matches, hops, variable-length walks and every fused count), valid_at(), valid_during() and
// valid_instant() with their exact texts, and the refusals of the context.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using features::temporal::testing::date;
using features::temporal::testing::day;
using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;

// Function (half-open vf..vt): f1 from 2020 on, f2 in 2018 only, f3 without bounds, f4 with a bound that is
// no instant. File (no declaration; vf and vt are plain properties): file1.
// CALLS (half-open since..until): f1->f3 from 2019, f3->f1 from 2021, f1->f2 without bounds, f1->f1 from 2019.
// USES is declared only for File sources: f1->f3. LINKS has two unkeyed declarations (a..b, then c..d):
// f1->f3 carries only c (2021), f3->f1 carries nothing. DEFINES is undeclared: file1->f1, file1->f2.
DirGraph build_valid_time_graph() {
  DirGraph graph = DirGraph::new_empty();
  // Nodes go in before edges, since each edge below looks up its two ends by label and id.
  auto functions = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name", "vf", "vt"},
               {{Value::string("f1"), Value::string("one"), date(2020, 1, 1), Value::null()},
                {Value::string("f2"), Value::string("two"), date(2018, 1, 1), date(2019, 1, 1)},
                {Value::string("f3"), Value::string("three"), Value::null(), Value::null()}}),
      "Function", "id", "name", std::nullopt);
  // Failures are thrown because gtest's ASSERT macros need a function returning void, and this one
  // returns the graph. The exception then fails whichever test or suite setup called the builder.
  if (!functions) throw std::runtime_error(functions.error());
  // A batch of its own, so that the other nodes keep their bounds as dates.
  auto malformed = mutation::add_nodes_batch(
      graph, frame_of({"id", "name", "vf"}, {{Value::string("f4"), Value::string("four"), Value::string("yesterday")}}),
      "Function", "id", "name", std::nullopt);
  if (!malformed) throw std::runtime_error(malformed.error());
  // file1 ends on 2020-06-01, the very day the function cases ask about. Read as closed that day
  // is still valid, read as half-open it is not, so this date tells the two conventions apart.
  auto files = mutation::add_nodes_batch(
      graph, frame_of({"id", "name", "vf", "vt"}, {{Value::string("file1"), Value::string("a.py"), date(2019, 1, 1), date(2020, 6, 1)}}),
      "File", "id", "name", std::nullopt);
  if (!files) throw std::runtime_error(files.error());
  // Captures the graph by reference and searches it on each call, so it sees the nodes of all the
  // batches above.
  const auto fn = [&](const char* id) { return node_of(graph, "Function", id); };
  // The relationship's own start (2019) is earlier than f1's start (2020). A hop therefore has to
  // pass three tests: the relationship and each of its ends.
  add_edge(graph, fn("f1"), fn("f3"), "CALLS", {{"since", date(2019, 1, 1)}});
  add_edge(graph, fn("f3"), fn("f1"), "CALLS", {{"since", date(2021, 1, 1)}});
  // Having no bounds, this relationship is valid at any instant; what hides it in 2020 and 2021 is
  // f2, which ended in 2019. It shows that hiding a node also hides the hops that reach it.
  add_edge(graph, fn("f1"), fn("f2"), "CALLS");
  // The self-loop matters for undirected counts, where it must count once, and for walks, where it
  // gives f1 a second way back to itself.
  add_edge(graph, fn("f1"), fn("f1"), "CALLS", {{"since", date(2019, 1, 1)}});
  // The source is a Function, while the USES declaration below is for File sources. The filter
  // then leaves this relationship alone, but valid_at() and valid_during() without named fields
  // refuse it.
  add_edge(graph, fn("f1"), fn("f3"), "USES");
  // Only the second LINKS declaration finds a bound here. At 2020-06-01 valid_at() must give
  // false, because c starts in 2021; reading through the a..b pair alone would find open ends and
  // give true.
  add_edge(graph, fn("f1"), fn("f3"), "LINKS", {{"c", date(2021, 1, 1)}});
  add_edge(graph, fn("f3"), fn("f1"), "LINKS");
  add_edge(graph, node_of(graph, "File", "file1"), fn("f1"), "DEFINES");
  add_edge(graph, node_of(graph, "File", "file1"), fn("f2"), "DEFINES");

  declare_node_valid_time(graph, "Function",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  declare_relationship_valid_time(
      graph, "CALLS", TemporalConfig{"since", "until", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  declare_relationship_valid_time(graph, "USES",
                                  TemporalConfig{"vf", "vt", ValidityConvention::Closed, "File", std::nullopt});
  // Neither LINKS declaration names a source type, which makes the pair ambiguous. A hop that
  // reaches LINKS under an instant is refused, the declarations listing flags both, and valid_at()
  // chooses by which bound is set on the relationship.
  declare_relationship_valid_time(graph, "LINKS",
                                  TemporalConfig{"a", "b", ValidityConvention::Closed, std::nullopt, std::nullopt});
  declare_relationship_valid_time(graph, "LINKS",
                                  TemporalConfig{"c", "d", ValidityConvention::Closed, std::nullopt, std::nullopt});
  return graph;
}

// One row of a case table. The label is turned into the gtest name, and gtest wants those names
// unique within one instantiation, so two labels in a table must not come out the same.
struct StatementCase {
  std::string label;
  std::string text;
  std::vector<std::string> want;  // shown rows, or one "<error: ...>" line
  // Goes to both rows_of and in_order, so that the actual and the expected rows are treated alike.
  // Cases with several rows and no ORDER BY set it to false, as their row order is not part of the
  // expectation.
  bool ordered = true;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// StatementCase. A failing case then prints its statement instead of the bytes of the struct.
void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.text; }

// Holds one graph for all the cases of an instantiation, built in SetUpTestSuite. The cases have
// to be reads: a change made by one would show up in the cases after it, and in the disk copy if
// that had not been made yet.
class ValidTimeStatements : public ::testing::TestWithParam<StatementCase> {
 protected:
  static void SetUpTestSuite() { graph_ = std::make_unique<DirGraph>(build_valid_time_graph()); }
  static void TearDownTestSuite() {
    // Clearing the disk copy also matters for the next instantiation. reopened_disk_graph() builds
    // only when the pointer is null, so a copy left here would go on being used beside a newly
    // built graph.
    disk_.reset();
    graph_.reset();
  }
  // The graph saved as a disk root and opened again, made on first use.
  static const DirGraph& reopened_disk_graph() {
    // Needs graph_ to be set, so it can be called only between suite setup and teardown. A run
    // that filters out the disk tests never pays for the save and reopen.
    if (!disk_) disk_ = std::make_unique<tessel::testing::DiskModeGraph>(tessel::testing::reopened_disk_mode_graph(*graph_));
    return *disk_->graph;
  }
  inline static std::unique_ptr<DirGraph> graph_;
  inline static std::unique_ptr<tessel::testing::DiskModeGraph> disk_;
};

// Refusals take the same path as results: a failing statement comes back from rows_of as a single
// "<error: ...>" line, so one comparison serves both kinds of case.
TEST_P(ValidTimeStatements, GivesTheExpectedRows) {
  const StatementCase& c = GetParam();
  EXPECT_EQ(rows_of(*graph_, c.text, c.ordered), in_order(c.want, c.ordered));
}

// Reuses the same table without any allowance for the storage mode. Filtering, fused counts and
// message texts must all come out the same once the graph has been through the disk.
TEST_P(ValidTimeStatements, GivesTheExpectedRowsOnAReopenedDiskRoot) {
  const StatementCase& c = GetParam();
  EXPECT_EQ(rows_of(reopened_disk_graph(), c.text, c.ordered), in_order(c.want, c.ordered));
}

// Wraps a message in the form rows_of gives a failed statement: err("x") is "<error: Cypher
// execution error: x>". Tests that read an error message directly spell out the prefix without the
// brackets.
std::string err(const std::string& text) { return "<error: Cypher execution error: " + text + ">"; }

// Ends in a space because statements are appended directly. At this instant f1, f3 and file1 are
// visible, and so are f1->f3 and f1->f1 of CALLS, f1->f3 of USES and file1->f1 of DEFINES. That
// gives 3 for all nodes and 2 + 1 + 1 = 4 for CALLS|DEFINES|USES. These strings must stay above
// the tables that use them, since globals of one source file are initialised in the order they are
// defined.
const std::string kAsOf2020 = "FOR VALID_TIME AS OF date('2020-06-01') ";
// Adds f3->f1 to the visible calls. Walks of one or two steps from f1 then end at f3 and f1 after
// one step, and at f1 (through f3) and f3 (through the loop) after two. Going round the loop twice
// is not a match, as a path uses a relationship once, so f1 and f3 appear twice each.
const std::string kAsOf2021 = "FOR VALID_TIME AS OF date('2021-06-01') ";
// Starts with a space because it follows the rendered value and its type, as in "'soon' (STRING)
// is not a date, ...". The same wording is expected for the context, for stored bounds and for
// date arguments.
const std::string kNotInstant =
    " is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";

// The same filter is checked through row-returning matches and through counts that may be answered
// without producing rows, so the numbers have to agree: two CALLS rows in 2020 and a count of 2.
// The case without a prefix depends on the clock, yet its rows stay the same as time passes,
// because f1 and f3 have no end. An unreadable bound hides f4 without raising an error here, while
// valid_at() on the same node does raise one.
const std::vector<StatementCase> kContextCases = {
    {"as of hides what is not valid", kAsOf2020 + "MATCH (n:Function) RETURN n.id ORDER BY n.id", {S("f1"), S("f3")}},
    // No prefix reads as of the default, today: f2 ended in 2019 and f4's bound is no date.
    {"no prefix reads as of today", "MATCH (n:Function) RETURN n.id ORDER BY n.id", {S("f1"), S("f3")}},
    {"all filters nothing", "FOR VALID_TIME ALL MATCH (n:Function) RETURN n.id ORDER BY n.id",
     {S("f1"), S("f2"), S("f3"), S("f4")}},
    {"an ISO text instant", "FOR VALID_TIME AS OF '2018-06-01' MATCH (n:Function) RETURN n.id ORDER BY n.id",
     {S("f2"), S("f3")}},
    {"hops test the relationship and both ends",
     kAsOf2020 + "MATCH (a)-[:CALLS]->(b) RETURN a.id, b.id ORDER BY a.id, b.id",
     {cells({S("f1"), S("f1")}), cells({S("f1"), S("f3")})}},
    {"a later instant shows the later relationship",
     kAsOf2021 + "MATCH (a)-[:CALLS]->(b) RETURN a.id, b.id ORDER BY a.id, b.id",
     {cells({S("f1"), S("f1")}), cells({S("f1"), S("f3")}), cells({S("f3"), S("f1")})}},
    {"an undeclared relationship to a hidden node", kAsOf2020 + "MATCH (d:File)-[:DEFINES]->(f) RETURN f.id",
     {S("f1")}},
    {"variable-length walks skip hidden steps",
     kAsOf2021 + "MATCH (a {id: 'f1'})-[:CALLS*1..2]->(b) RETURN b.id ORDER BY b.id",
     {S("f1"), S("f1"), S("f3"), S("f3")}},
    {"a relationship declared for other sources hides nothing",
     kAsOf2020 + "MATCH (a)-[:USES]->(b) RETURN a.id, b.id", {cells({S("f1"), S("f3")})}},
    {"a grouped aggregate runs clause by clause",
     kAsOf2020 + "MATCH (a:Function)-[:CALLS]->(b) RETURN a.id AS a, count(*) AS c", {cells({S("f1"), I(2)})}},
    // Fused counts under the filter.
    {"count of all nodes", kAsOf2020 + "MATCH (n) RETURN count(n) AS c", {I(3)}},
    {"count of a label", kAsOf2020 + "MATCH (n:Function) RETURN count(*) AS c", {I(2)}},
    {"count of a label union", kAsOf2020 + "MATCH (n:Function|File) RETURN count(n) AS c", {I(3)}},
    {"count of a typed relationship", kAsOf2020 + "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS c", {I(2)}},
    // f1->f3 twice (once from each end) and the self-loop once.
    {"undirected count of a typed relationship", kAsOf2020 + "MATCH (a)-[:CALLS]-(b) RETURN count(*) AS c", {I(3)}},
    {"count of a type no relationship survives", "FOR VALID_TIME AS OF date('2018-06-01') "
                                                 "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS c",
     {I(0)}},
    // An untyped hop reaches LINKS, whose two unkeyed declarations would decide its rows by their order.
    {"an untyped hop meets the ambiguous declarations", kAsOf2020 + "MATCH (a)-[r]->(b) RETURN count(r) AS c",
     {err("relationship type 'LINKS' holds several declarations with no source type, so which one applies "
          "depends on declaration order; remove them with CALL db.temporal.undeclare({relationship: 'LINKS'}) "
          "and declare one per source type with CALL db.temporal.declare({relationship: 'LINKS', source_type: "
          "..., ...}) before querying it under FOR VALID_TIME AS OF")}},
    {"count of the unambiguous relationships", kAsOf2020 + "MATCH (a)-[r:CALLS|DEFINES|USES]->(b) RETURN count(r) AS c",
     {I(4)}},
    {"counts by node type", kAsOf2020 + "MATCH (n) RETURN labels(n) AS t, count(*) AS c",
     {cells({"List([String(\"File\")])", I(1)}), cells({"List([String(\"Function\")])", I(2)})}, false},
    {"counts by relationship type",
     kAsOf2020 + "MATCH (a)-[r:CALLS|DEFINES|USES]->(b) RETURN type(r) AS t, count(*) AS c",
     {cells({S("CALLS"), I(2)}), cells({S("DEFINES"), I(1)}), cells({S("USES"), I(1)})}, false},
    {"anchored count", kAsOf2021 + "MATCH ({id: 'f1'})-[:CALLS]->(b) RETURN count(b) AS c", {I(2)}},
    {"anchored count of a hidden anchor", "FOR VALID_TIME AS OF date('2018-06-01') "
                                          "MATCH ({id: 'f1'})-[:CALLS]->(b) RETURN count(b) AS c",
     {I(0)}},
    {"anchored count of no node", kAsOf2020 + "MATCH ({id: 'nobody'})-[:CALLS]->(b) RETURN count(b) AS c", {I(0)}},
    // The most called functions, counting only callers of a label: one count table per statement without
    // the filter, the walk under it.
    {"callers of a label counted per callee, nothing filtered",
     "FOR VALID_TIME ALL MATCH (c:Function)-[:CALLS]->(f:Function) RETURN f.id AS id, count(c) AS n "
     "ORDER BY n DESC, id",
     {cells({S("f1"), I(2)}), cells({S("f2"), I(1)}), cells({S("f3"), I(1)})}},
    {"callers of a label counted per callee under the filter",
     kAsOf2021 + "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN f.id AS id, count(c) AS n ORDER BY n DESC, id",
     {cells({S("f1"), I(2)}), cells({S("f3"), I(1)})}},
    {"definers of a label counted per function", "FOR VALID_TIME ALL MATCH (d:File)-[:DEFINES]->(f:Function) "
                                                 "RETURN f.id AS id, count(d) AS n ORDER BY n DESC, id",
     {cells({S("f1"), I(1)}), cells({S("f2"), I(1)})}},
    {"definers of a label no definer has", "FOR VALID_TIME ALL MATCH (d:Function)-[:DEFINES]->(f:Function) "
                                           "RETURN f.id AS id, count(d) AS n ORDER BY n DESC, id",
     {}},
    // valid_instant().
    {"the instant as a date", kAsOf2020 + "RETURN valid_instant() AS t", {datatypes::value_debug(date(2020, 6, 1))}},
    {"the instant as a date-time", "FOR VALID_TIME AS OF datetime('2020-06-01T10:30:00') RETURN valid_instant() AS t",
     {datatypes::value_debug(Value::timestamp(features::temporal::testing::at(2020, 6, 1, 10, 30)))}},
    // Refusals.
    {"an axis that is not supported", "FOR OTHER_TIME AS OF '2020-01-01' MATCH (n) RETURN n.id",
     {err("axis OTHER_TIME is not supported on this graph; the supported axis is VALID_TIME")}},
    {"an instant that is no instant", "FOR VALID_TIME AS OF 'soon' MATCH (n) RETURN n.id",
     {err("FOR VALID_TIME AS OF: 'soon' (STRING)" + kNotInstant)}},
    {"valid_instant where the default is skipped",
     "MATCH (n:Function {id: 'f1'}) WHERE valid_at(n, date('2020-06-01')) RETURN valid_instant() AS t",
     {err("valid_instant() needs a statement with a valid-time instant: read under FOR VALID_TIME AS OF <date> (or "
          "pass valid_at=<date>) or on a graph whose default context applies. FOR VALID_TIME ALL, a write statement "
          "and a statement with no context have none")}},
    {"valid_instant under all", "FOR VALID_TIME ALL RETURN valid_instant() AS t",
     {err("valid_instant() needs a statement with a valid-time instant: read under FOR VALID_TIME AS OF <date> (or "
          "pass valid_at=<date>) or on a graph whose default context applies. FOR VALID_TIME ALL, a write statement "
          "and a statement with no context have none")}},
    {"valid_instant with an argument", kAsOf2020 + "RETURN valid_instant(1) AS t",
     {err("valid_instant() takes no arguments")}},
};

// The generator supplies a readable test name in place of gtest's running index. It applies to
// both TEST_P bodies, so each label appears once for memory and once for disk.
INSTANTIATE_TEST_SUITE_P(Context, ValidTimeStatements, ::testing::ValuesIn(kContextCases),
                         [](const auto& info) { return case_name(info.param.label); });

// These statements have no prefix, yet they return f2, which a read as of today would hide. A
// statement that calls valid_at() or valid_during() runs without the default instant, which lets
// the functions answer false for an entity instead of never seeing it. The half-open cases use
// f2's end itself: at 2019-01-01 it is no longer valid. For valid_during(), a span from 2018-06-01
// overlaps f2's year, while one from 2019-02-01 begins after it has ended.
const std::vector<StatementCase> kFunctionCases = {
    {"valid_at by the declaration",
     "MATCH (n:Function) WHERE n.id <> 'f4' RETURN n.id, valid_at(n, date('2020-06-01')) ORDER BY n.id",
     {cells({S("f1"), B(true)}), cells({S("f2"), B(false)}), cells({S("f3"), B(true)})}},
    {"valid_at on a half-open end", "MATCH (n {id: 'f2'}) RETURN valid_at(n, date('2019-01-01'))", {B(false)}},
    {"explicit fields of the declaration keep its convention",
     "MATCH (n {id: 'f2'}) RETURN valid_at(n, date('2019-01-01'), 'vf', 'vt')", {B(false)}},
    {"explicit fields without a declaration are closed",
     "MATCH (n:File) RETURN valid_at(n, date('2020-06-01'), 'vf', 'vt')", {B(true)}},
    {"valid_at of a relationship", "MATCH (a {id: 'f3'})-[r:CALLS]->(b) RETURN valid_at(r, '2020-12-31')", {B(false)}},
    {"valid_during overlapping", "MATCH (n {id: 'f2'}) RETURN valid_during(n, date('2018-06-01'), date('2020-01-01'))",
     {B(true)}},
    {"valid_during after the interval",
     "MATCH (n {id: 'f2'}) RETURN valid_during(n, date('2019-02-01'), date('2020-01-01'))", {B(false)}},
    {"several declarations: the one whose bound is set",
     "MATCH (a {id: 'f1'})-[r:LINKS]->(b) RETURN valid_at(r, date('2020-06-01'))", {B(false)}},
    {"several declarations: none set is valid everywhere",
     "MATCH (a {id: 'f3'})-[r:LINKS]->(b) RETURN valid_at(r, date('2020-06-01'))", {B(true)}},
    {"an unbound entity", "OPTIONAL MATCH (n:Missing) RETURN valid_at(n, date('2020-01-01')) AS v", {"Null"}},
    {"a type without a declaration", "MATCH (n:File) RETURN valid_at(n, date('2020-06-01'))",
     {err("valid_at(n, date): node type 'File' has no declared validity interval, so there are no bounds to read. "
          "Declare one \u2014 CALL db.temporal.declare({node: 'File', from: 'valid_from', to: 'valid_to', "
          "convention: 'half_open'}) \u2014 or name the bounds: valid_at(n, date, 'valid_from', 'valid_to')")}},
    {"a relationship declared for other sources",
     "MATCH (a)-[r:USES]->(b) RETURN valid_during(r, date('2020-01-01'), date('2020-02-01'))",
     {err("valid_during(r, start, end): relationship type 'USES' is declared only for source types [File]; this "
          "relationship's source type Function has no declaration \u2014 name the bounds: valid_during(r, start, end, "
          "'valid_from', 'valid_to'), or declare it for Function with CALL db.temporal.declare({relationship: 'USES', "
          "from: 'valid_from', to: 'valid_to', source_type: 'Function', convention: 'half_open'})")}},
    {"a misspelt field", "MATCH (n {id: 'f1'}) RETURN valid_at(n, date('2020-06-01'), 'vff', 'vt')",
     {err("valid_at(): property 'vff' does not exist on node type 'Function' \u2014 no element of that type has it "
          "\u2014 so it cannot bound an interval. Check the property name")}},
    {"an open from-bound does not vouch for a misspelt to-bound",
     "MATCH (n {id: 'f3'}) RETURN valid_at(n, date('2020-06-01'), 'vf', 'vtt')",
     {err("valid_at(): property 'vtt' does not exist on node type 'Function' \u2014 no element of that type has it "
          "\u2014 so it cannot bound an interval. Check the property name")}},
    {"open ends met row after row",
     "MATCH (n:Function) WHERE n.id <> 'f4' RETURN n.id, valid_during(n, date('2021-01-01'), date('2022-01-01')) "
     "ORDER BY n.id",
     {cells({S("f1"), B(true)}), cells({S("f2"), B(false)}), cells({S("f3"), B(true)})}},
    {"open relationship ends met row after row",
     "MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id, valid_at(r, date('2020-06-01'))",
     {cells({S("f1"), S("f3"), B(true)}), cells({S("f3"), S("f1"), B(false)}), cells({S("f1"), S("f2"), B(true)}),
      cells({S("f1"), S("f1"), B(true)})},
     false},
    {"a bound that is no instant", "MATCH (n {id: 'f4'}) RETURN valid_at(n, date('2020-06-01'))",
     {err("valid_at(): n.vf on node 'f4': 'yesterday' (STRING)" + kNotInstant +
          ". Store bounds as date() or datetime() values, or as ISO strings such as '2009-06-30'")}},
    {"a date argument that is no instant", "MATCH (n {id: 'f1'}) RETURN valid_at(n, 42)",
     {err("valid_at(): the date argument 42 (INTEGER)" + kNotInstant +
          ", so it cannot be compared with n.vf (DATE). Pass a date such as date('2009'), a local or zoned datetime, "
          "or an ISO string such as '2009-06-30'")}},
    {"a path", "MATCH p = (a {id: 'f1'})-[:USES]->(b) RETURN valid_at(p, date('2020-01-01'))",
     {err("valid_at(): first argument must be a node or relationship; p is neither")}},
    {"an expression as entity", "MATCH (n {id: 'f1'}) RETURN valid_at(n.vf, date('2020-01-01'))",
     {err("valid_at(): first argument must be a node or relationship variable")}},
    {"a field name that is no string", "MATCH (n {id: 'f1'}) RETURN valid_at(n, date('2020-01-01'), 1, 'vt')",
     {err("valid_at(): from_field must be a string")}},
    {"valid_at arity", "RETURN valid_at(1)",
     {err("valid_at() takes (entity, date) on a type with a declared validity interval, or (entity, date, "
          "from_field, to_field)")}},
    {"valid_during arity", "RETURN valid_during(1, 2)",
     {err("valid_during() takes (entity, start, end) on a type with a declared validity interval, or (entity, "
          "start, end, from_field, to_field)")}},
};

// A second prefix makes a separate gtest suite. The fixture's graph is torn down and built again
// between the two tables, and a label may be used in both.
INSTANTIATE_TEST_SUITE_P(Functions, ValidTimeStatements, ::testing::ValuesIn(kFunctionCases),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(ValidTimeRefusals, GraphWithoutDeclarations) {
  const DirGraph graph = build_code_graph();
  // An instant on a graph with nothing declared is refused, not ignored; otherwise the caller
  // would take unfiltered rows for rows valid on that day. failure_message gives "<ran: N rows>"
  // when a statement succeeds, so a refusal that stops happening shows up as a plain text
  // difference.
  EXPECT_EQ(failure_message(graph, "FOR VALID_TIME AS OF date('2020-06-01') MATCH (n) RETURN n.id"),
            "Cypher execution error: FOR VALID_TIME AS OF needs a validity declaration, and this graph has none; "
            "declare one with CALL db.temporal.declare(...)");
  // ALL passes on any graph.
  EXPECT_EQ(failure_message(graph, "FOR VALID_TIME ALL MATCH (n:File) RETURN n.id"), "<ran: 2 rows>");
}

TEST(ValidTimeRefusals, WriteUnderAnInstant) {
  // Built here and not const, because execute_mut needs a graph it may change.
  DirGraph graph = build_valid_time_graph();
  // f1 is valid on this date, so the MATCH would find a row to write. The refusal comes from the
  // context and not from an empty match.
  const auto result = write::execute_mut(graph, "FOR VALID_TIME AS OF date('2020-06-01') MATCH (n {id: 'f1'}) SET n.x = 1",
                                         ExecuteOptions{}, std::nullopt);
  // ASSERT ends the test at this point if the write went through, since the lines below read an
  // error that exists only on failure.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "Cypher execution error: a statement under FOR VALID_TIME AS OF cannot write; run the write without the "
            "context");
}

TEST(ValidTimeRefusals, FusedNodeCountChecksTheBudgetBeforeFiltering) {
  const DirGraph graph = build_valid_time_graph();
  ExecuteOptions options;
  // The budget lies between the two possible charges. Counting only the admitted nodes (f1, f3 and
  // file1) would cost 3 and pass, while counting all the nodes examined costs 5 and must fail.
  options.max_work_units = 4;  // five live nodes, of which three are admitted
  EXPECT_EQ(failure_message(graph, kAsOf2020 + "MATCH (n) RETURN count(n) AS c", options),
            "Cypher execution error: Query produced 5 work units while executing fused node count, exceeding the "
            "max_work_units budget of 4. Add a LIMIT clause or raise max_work_units.");
}

// The declarations listing counts, per declaration, the rows valid at no instant and the rows whose bound no
// statement can read: g1's half-open interval is empty and g3's from bound is no instant; the unsourced KNOWS
// declaration covers the relationships from Function nodes, of which one ends the day before it starts, while
// the one for File sources covers none. The unsourced declaration is listed before the sourced one.
DirGraph build_declaration_listing_graph() {
  DirGraph graph = DirGraph::new_empty();
  // g1 starts and ends on the same day. Under the half-open convention the end is excluded, so no
  // instant lies inside; g2 has an open end and stays valid from 2019 on.
  auto bounded = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name", "vf", "vt"}, {{Value::string("g1"), Value::string("one"), date(2020, 1, 1), date(2020, 1, 1)},
                                            {Value::string("g2"), Value::string("two"), date(2019, 1, 1), Value::null()}}),
      "Function", "id", "name", std::nullopt);
  if (!bounded) throw std::runtime_error(bounded.error());
  // Has no vt column at all, so g3 counts as unreadable through its from bound alone.
  auto unreadable = mutation::add_nodes_batch(
      graph, frame_of({"id", "name", "vf"}, {{Value::string("g3"), Value::string("three"), Value::string("soon")}}),
      "Function", "id", "name", std::nullopt);
  if (!unreadable) throw std::runtime_error(unreadable.error());
  const auto fn = [&](const char* id) { return node_of(graph, "Function", id); };
  // The end is a day before the start because KNOWS is closed. With equal bounds a closed interval
  // would still hold one day and would not count as empty.
  add_edge(graph, fn("g1"), fn("g2"), "KNOWS", {{"since", date(2020, 2, 1)}, {"until", date(2020, 1, 31)}});
  // The start without an end is the counterpart: it is covered by the same declaration but must
  // not be counted as empty, which keeps that total at 1 out of 2.
  add_edge(graph, fn("g2"), fn("g1"), "KNOWS", {{"since", date(2020, 2, 1)}});
  declare_node_valid_time(graph, "Function",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  // Declared first but expected last in the listing, so the test can tell a sorted listing from
  // one in declaration order. Both KNOWS declarations name the same fields and differ only in
  // their source type.
  declare_relationship_valid_time(graph, "KNOWS",
                                  TemporalConfig{"since", "until", ValidityConvention::Closed, "File", std::nullopt});
  declare_relationship_valid_time(
      graph, "KNOWS", TemporalConfig{"since", "until", ValidityConvention::Closed, std::nullopt, std::nullopt});
  return graph;
}

// Renders values as rows_of shows a row of several columns: {"CALLS", null} becomes
// String("CALLS") | Null. The separator is left out while the line is still empty, that is, before
// the first value.
std::string listing_row(std::initializer_list<Value> values) {
  std::string line;
  for (const Value& value : values) line += (line.empty() ? "" : " | ") + datatypes::value_debug(value);
  return line;
}

TEST(ValidTimeDeclarations, ListsEachDeclarationWithItsEmptyAndUnreadableRows) {
  const DirGraph graph = build_declaration_listing_graph();
  // The values stand in the order of the RETURN list below: kind, name, source type, convention,
  // ambiguous, empty rows, unreadable rows. Function has one empty row (g1) and one unreadable row
  // (g3). KNOWS is not ambiguous in spite of its two declarations, because only one of them lacks
  // a source type.
  const std::vector<std::string> want = {
      listing_row({Value::string("node"), Value::string("Function"), Value::null(), Value::string("half_open"),
                   Value::boolean(false), Value::int64(1), Value::int64(1)}),
      listing_row({Value::string("relationship"), Value::string("KNOWS"), Value::null(), Value::string("closed"),
                   Value::boolean(false), Value::int64(1), Value::int64(0)}),
      listing_row({Value::string("relationship"), Value::string("KNOWS"), Value::string("File"),
                   Value::string("closed"), Value::boolean(false), Value::int64(0), Value::int64(0)}),
  };
  // Compared in order although the statement has no ORDER BY, so the order in which the procedure
  // yields its rows is part of what is checked.
  EXPECT_EQ(rows_of(graph,
                    "CALL db.temporal.declarations() YIELD kind, name, source_type, convention, ambiguous, empty_rows, "
                    "unreadable_rows RETURN kind, name, source_type, convention, ambiguous, empty_rows, unreadable_rows",
                    true),
            want);
  // The unreadable bound declines Function's index, so the count comes from the guards; g2 alone is valid.
  EXPECT_EQ(rows_of(graph, "FOR VALID_TIME AS OF date('2020-01-01') MATCH (n:Function) RETURN count(*) AS c", true),
            std::vector<std::string>{I(1)});
}

TEST(ValidTimeDeclarations, FlagsTwoUnsourcedDeclarationsOfOneTypeAsAmbiguous) {
  const DirGraph graph = build_valid_time_graph();
  // USES is declared before LINKS but listed after it: the node declaration comes first, then the
  // relationship types by name. Both LINKS rows are flagged and read the same in these columns,
  // while USES is not flagged because it names its source type.
  EXPECT_EQ(rows_of(graph, "CALL db.temporal.declarations() YIELD name, source_type, ambiguous RETURN name, "
                           "source_type, ambiguous",
                    true),
            (std::vector<std::string>{
                listing_row({Value::string("Function"), Value::null(), Value::boolean(false)}),
                listing_row({Value::string("CALLS"), Value::null(), Value::boolean(false)}),
                listing_row({Value::string("LINKS"), Value::null(), Value::boolean(true)}),
                listing_row({Value::string("LINKS"), Value::null(), Value::boolean(true)}),
                listing_row({Value::string("USES"), Value::string("File"), Value::boolean(false)})}));
}

// Undeclaring: the call's answer, then the declarations left, listed as name and source type.
struct UndeclareCase {
  std::string label;
  // A whole Cypher map, braces included, placed as it stands between the parentheses of the call.
  std::string arguments;
  std::string want;  // the yielded `undeclared`, or the error message
  // Compared as an ordered list, so entries must follow the order of the declarations listing.
  std::vector<std::string> left;
};

void PrintTo(const UndeclareCase& c, std::ostream* out) { *out << c.arguments; }

// Keeps no shared state, unlike the statement fixture: each case changes the declarations and so
// needs a fresh graph.
class ValidTimeUndeclare : public ::testing::TestWithParam<UndeclareCase> {};

// coalesce keeps unsourced declarations readable. Adding null to a string gives null in Cypher, so
// without it their names would be lost; with it they read as 'CALLS/-'.
const std::string kDeclaredNames =
    "CALL db.temporal.declarations() YIELD name, source_type RETURN name + '/' + coalesce(source_type, '-') AS d";
// Five entries, with LINKS twice for its two declarations. Cases in which nothing is removed
// expect exactly this list.
const std::vector<std::string> kAllDeclared = {S("Function/-"), S("CALLS/-"), S("LINKS/-"), S("LINKS/-"), S("USES/File")};

TEST_P(ValidTimeUndeclare, RemovesExactlyTheNamedDeclaration) {
  const UndeclareCase& c = GetParam();
  DirGraph graph = build_valid_time_graph();
  const auto result = write::execute_mut(graph, "CALL db.temporal.undeclare(" + c.arguments + ") YIELD undeclared "
                                                "RETURN undeclared", ExecuteOptions{}, std::nullopt);
  // The branch follows what happened and not what the case expected. A wrong outcome still fails,
  // because a rendered boolean never equals an error message.
  if (result.has_value()) {
    // Asserted before front() is called, as that is undefined on an empty vector.
    ASSERT_EQ(shown_rows(*result).size(), 1u);
    EXPECT_EQ(shown_rows(*result).front(), c.want);
  } else {
    EXPECT_EQ(result.error().message(), "Cypher execution error: " + c.want);
  }
  // Runs after success and refusal alike, so a call that reports an error or false must also have
  // left all the declarations standing.
  EXPECT_EQ(rows_of(graph, kDeclaredNames, true), c.left);
}

const std::vector<std::string> kWithoutFunction = {S("CALLS/-"), S("LINKS/-"), S("LINKS/-"), S("USES/File")};

// Without source_type the call addresses only unsourced declarations: for LINKS it removes both at
// once, while for USES, declared only for File, it matches nothing. A well-formed target that
// matches nothing yields false and is no error; errors are kept for malformed arguments, such as
// both kinds together, no target, a value of the wrong type or an unknown key.
INSTANTIATE_TEST_SUITE_P(
    Targets, ValidTimeUndeclare,
    ::testing::Values(
        UndeclareCase{"a node label", "{node: 'Function'}", B(true), kWithoutFunction},
        UndeclareCase{"both unsourced declarations of a type", "{relationship: 'LINKS'}", B(true),
                      {S("Function/-"), S("CALLS/-"), S("USES/File")}},
        UndeclareCase{"a source type's declaration", "{relationship: 'USES', source_type: 'File'}", B(true),
                      {S("Function/-"), S("CALLS/-"), S("LINKS/-"), S("LINKS/-")}},
        UndeclareCase{"no unsourced declaration beside a sourced one", "{relationship: 'USES'}", B(false), kAllDeclared},
        UndeclareCase{"another source type", "{relationship: 'CALLS', source_type: 'File'}", B(false), kAllDeclared},
        UndeclareCase{"a label that is a relationship type's name", "{node: 'CALLS'}", B(false), kAllDeclared},
        UndeclareCase{"both kinds", "{node: 'Function', relationship: 'CALLS'}",
                      "CALL db.temporal.undeclare: give either 'node' or 'relationship', not both", kAllDeclared},
        UndeclareCase{"a source type for a node", "{node: 'Function', source_type: 'File'}",
                      "CALL db.temporal.undeclare: 'source_type' applies to a relationship target, not a node label",
                      kAllDeclared},
        UndeclareCase{"no target", "{}",
                      "CALL db.temporal.undeclare: name the target kind: {node: 'Label'} or {relationship: "
                      "'TYPE'[, source_type: 'Label']}",
                      kAllDeclared},
        UndeclareCase{"a target that is no string", "{node: 1}",
                      "CALL db.temporal.undeclare: 'node' must be a string, got Int64", kAllDeclared},
        UndeclareCase{"an unknown key", "{label: 'Function'}",
                      "db.temporal.undeclare: unknown parameter 'label'. Accepted: node, relationship, source_type.",
                      kAllDeclared}),
    [](const auto& info) { return case_name(info.param.label); });

// A statement that fails after undeclaring leaves the declaration in place.
TEST(ValidTimeUndeclareStatement, AFailedStatementKeepsTheDeclaration) {
  DirGraph graph = build_valid_time_graph();
  // Clauses take effect in order, so the declaration is already gone when the SET on the id runs
  // and fails. The MATCH has to find f1 for that: with no rows the SET would do nothing and the
  // statement would succeed.
  const auto result = write::execute_mut(graph,
                                         "CALL db.temporal.undeclare({node: 'Function'}) YIELD undeclared WITH undeclared "
                                         "MATCH (n:Function {id: 'f1'}) SET n.id = 'g1'",
                                         ExecuteOptions{}, std::nullopt);
  ASSERT_FALSE(result.has_value());
  // The complete list is compared, not just Function, so undoing the failed statement must neither
  // lose nor reorder any other declaration.
  EXPECT_EQ(rows_of(graph, kDeclaredNames, true), kAllDeclared);
}

// The caches built under the old declarations are not read after an undeclare: in mid-2020 CALLS hides
// f3->f1 (from 2021) through its endpoint index and the mask, and shows it once CALLS is undeclared.
TEST(ValidTimeUndeclareStatement, StatementsAfterwardsSeeWhatTheDeclarationHid) {
  DirGraph graph = build_valid_time_graph();
  // The count and the listing ask for the same relationships in two forms, one as a single number
  // and one as rows, so a stale result in either way of answering shows up.
  const std::string count = "FOR VALID_TIME AS OF date('2020-06-01') MATCH ()-[r:CALLS]->() RETURN count(r) AS c";
  const std::string listed =
      "FOR VALID_TIME AS OF date('2020-06-01') MATCH (a)-[r:CALLS]->(b) RETURN a.id + '>' + b.id AS hop";
  // Both statements have to run once before the undeclare. They fill whatever is cached under the
  // old declarations; without them the later checks could pass even if caches were never dropped.
  EXPECT_EQ(rows_of(graph, count, true), std::vector<std::string>{I(2)});
  EXPECT_EQ(rows_of(graph, listed, false), (std::vector<std::string>{S("f1>f1"), S("f1>f3")}));
  ASSERT_TRUE(
      write::execute_mut(graph, "CALL db.temporal.undeclare({relationship: 'CALLS'})", ExecuteOptions{}, std::nullopt)
          .has_value());
  // The count is 3 and not 4, the number of CALLS relationships in the graph. f1->f2 stays hidden
  // because the Function declaration is still in force and f2 ended in 2019.
  EXPECT_EQ(rows_of(graph, count, true), std::vector<std::string>{I(3)});
  EXPECT_EQ(rows_of(graph, listed, false), (std::vector<std::string>{S("f1>f1"), S("f1>f3"), S("f3>f1")}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
