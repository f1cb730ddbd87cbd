/*
 * Runs Cypher statements through execute_mut against small graphs and compares what the
 * change-data-capture log then reports: the rows of db.cdc.query, the status snapshot, the
 * hand-off of an ended epoch and exact error texts. A case usually fills a graph, switches capture
 * on, runs one statement and reads the log back, because only changes committed while capture is
 * on receive sequence numbers. The parameterised suites take their statements and expected strings
 * from tables. Epochs and log identities are known only at run time, so cursors and messages that
 * hold them are built from a status read in the same test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "graph/cdc/cdc_switch.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/parser/query_inspection.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;

// Uses EXPECT rather than ASSERT, so a failing statement is recorded and the test goes on. The
// empty string it then returns also fails any comparison the caller makes. The error is read only
// when the expectation fails, since the macro evaluates its streamed message only then.
std::string run_json(dir_graph::DirGraph& graph, const std::string& text) {
  const auto result = execute_mut(graph, text, ExecuteOptions{});
  EXPECT_TRUE(result.has_value()) << text << ": " << result.error().message();
  return result ? tessel::testing::columns_and_rows_json(*result) : "";
}

// Mirror image of run_json: success is the failure here. A caller that does not care about the
// wording can drop the returned text, because the expectation inside already checks that the
// statement was refused.
std::string refusal(dir_graph::DirGraph& graph, const std::string& text) {
  const auto result = execute_mut(graph, text, ExecuteOptions{});
  EXPECT_FALSE(result.has_value()) << text << " was meant to fail";
  return result ? "" : result.error().message();
}

// When capture is off this records a failure and returns a default status instead of dereferencing
// an empty optional, so the remaining checks still run. Tests that expect capture to be off call
// cdc_status_snapshot directly.
cdc::CdcStatus status_of(const dir_graph::DirGraph& graph) {
  const auto status = cdc::cdc_status_snapshot(graph);
  EXPECT_TRUE(status.has_value()) << "capture is off";
  return status.value_or(cdc::CdcStatus{});
}

// 16 hexadecimal digits.
std::string hex16(std::uint64_t n) {
  // Sixteen digits and the terminating null fit in 20 characters, and a 64-bit value never needs
  // more digits than that. The cast matches the argument to %llx on platforms where std::uint64_t
  // is unsigned long. The value 5 becomes 0000000000000005.
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
  return text;
}

// "cdc:", the epoch, the sequence number and the log's identity in 16 hexadecimal digits each.
std::string cursor(const cdc::CdcStatus& log, std::uint64_t seq) {
  // The whole is 4 + 16 + 1 + 16 + 1 + 16 = 54 characters. The sequence number is a parameter of
  // its own, so a test can address any position of a log, not only its newest change.
  return "cdc:" + hex16(log.epoch) + ":" + hex16(seq) + ":" + hex16(log.log_id);
}

// Without a from cursor the query returns every change still retained. The order of the RETURN
// items has to agree with kColumns, since the results are compared as text.
const std::string kEvents =
    "CALL db.cdc.query() YIELD seq, operation, elementType, nodeType, nodeId, relationshipType, srcId, tgtId, state "
    "RETURN seq, operation, elementType, nodeType, nodeId, relationshipType, srcId, tgtId, state";

// One statement and the change events it must leave behind. The events are compared as a single
// JSON string, so column order, nulls and the order of rows all count.
struct EventCase {
  std::string name;
  std::string before;  // statements run before capture is switched on, separated by ";"
  // Spliced between single quotes into the enable call, so it has to be a mode that call accepts:
  // 'off' records no before-image, 'full' records both.
  std::string enrichment;
  std::string statement;
  std::string events;  // the rows of kEvents afterwards
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EventCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

// Cuts at every semicolon without regard to quotes, so a setup statement must not contain one
// inside a string literal. Empty pieces are skipped and empty input gives no statements: "a;;b"
// yields "a" and "b".
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    // find returns npos when no separator is left, and min turns that into the end of the text, so
    // the last statement needs no trailing semicolon. The start then moves past the end and the
    // loop stops.
    const std::size_t end = std::min(text.find(';', start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Both tests of this suite run for each EventCase, once in memory and once against a disk root, so
// a new case has to make sense in both.
class CdcEventsOfAStatement : public ::testing::TestWithParam<EventCase> {};

TEST_P(CdcEventsOfAStatement, ArePublishedWhenItCommits) {
  const EventCase& c = GetParam();
  // The shared handle has to stay in scope for as long as the reference taken from it is used. The
  // other tests hold their graphs in the same way.
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  // The setup runs before capture is switched on, so it leaves no events and the statement under
  // test starts at sequence number 1.
  for (const std::string& text : split(c.before)) run_json(graph, text);
  run_json(graph, "CALL db.cdc.enable({enrichment: '" + c.enrichment + "'})");
  run_json(graph, c.statement);
  EXPECT_EQ(run_json(graph, kEvents), c.events);
}

// A disk root publishes whole generations and has no per-write capture to derive the stream from, so it refuses
// to switch capture on; the statement then writes as it does in memory.
TEST_P(CdcEventsOfAStatement, AreRefusedOnADiskRootWhoseWritesGoOnAlike) {
  const EventCase& c = GetParam();
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  for (const std::string& text : split(c.before)) run_json(graph, text);
  // Made only after the setup statements, so the comparison begins from a graph that already holds
  // the nodes and relationships the statement matches.
  tessel::testing::DiskWriteDifferential both(graph);
  both.run("CALL db.cdc.enable({enrichment: '" + c.enrichment + "'})", ExecuteOptions{}, std::nullopt,
           "Cypher execution error: Invalid argument: change data capture is not supported for storage='disk'. A "
           "disk graph commits by publishing an immutable generation, so its change boundary is that publish rather "
           "than the per-mutation write capture this stream is derived from \u2014 enabling here would report a "
           "stream that silently missed writes. Use an in-memory or mapped graph for change data capture.");
  both.run(c.statement);
  both.reopen();
}

// The space at the end belongs to the expected text: columns_and_rows_json puts it between the
// column list and the rows, and each case appends its rows directly.
const std::string kColumns =
    R"(["seq","operation","elementType","nodeType","nodeId","relationshipType","srcId","tgtId","state"] )";

// Events describe the net effect of a whole statement, not its single writes. Setting n to 2 and
// then m to 'x' gives one update, whose before-image still has n as 1. Setting n to 2 and then
// deleting gives one delete, again with n as 1. Creating a path publishes both nodes as 1 and 2
// before the relationship as 3. Under 'off' the before side is null, which leaves a delete with no
// image at all. The id and the node type have columns of their own and are absent from properties
// and labels. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Statements, CdcEventsOfAStatement,
    ::testing::Values(
        EventCase{"CreateWithoutBeforeImages", "", "off", "CREATE (:Item {id: 'a', n: 1})",
                  kColumns + R"([[1,"create","node","Item","a",null,null,null,)"
                             R"({"after":{"labels":[],"properties":{"n":1},"title":"Item_a"},"before":null}]])"},
        EventCase{"TwoSetsOfOneNodeAreOneUpdate", "CREATE (:Item {id: 'a', n: 1})", "full",
                  "MATCH (i:Item {id: 'a'}) SET i.n = 2 WITH i SET i.m = 'x'",
                  kColumns + R"([[1,"update","node","Item","a",null,null,null,)"
                             R"({"after":{"labels":[],"properties":{"m":"x","n":2},"title":"Item_a"},)"
                             R"("before":{"labels":[],"properties":{"n":1},"title":"Item_a"}}]])"},
        EventCase{"DeleteCarriesTheNodeAsItWas", "CREATE (:Item {id: 'a', n: 1})", "full",
                  "MATCH (i:Item {id: 'a'}) DELETE i",
                  kColumns + R"([[1,"delete","node","Item","a",null,null,null,)"
                             R"({"after":null,"before":{"labels":[],"properties":{"n":1},"title":"Item_a"}}]])"},
        EventCase{"ANodeChangedThenDeletedIsDeletedAsItWas", "CREATE (:Item {id: 'a', n: 1})", "full",
                  "MATCH (i:Item {id: 'a'}) SET i.n = 2 WITH i DELETE i",
                  kColumns + R"([[1,"delete","node","Item","a",null,null,null,)"
                             R"({"after":null,"before":{"labels":[],"properties":{"n":1},"title":"Item_a"}}]])"},
        EventCase{"ARelationshipChangedThenDeletedIsDeletedAsItWas",
                  "CREATE (:Item {id: 'a'})-[:LINKS {w: 1}]->(:Item {id: 'b'})", "full",
                  "MATCH (:Item)-[r:LINKS]->(:Item) SET r.w = 2 WITH r DELETE r",
                  kColumns + R"([[1,"delete","relationship",null,null,"LINKS","a","b",)"
                             R"({"after":null,"before":{"properties":{"w":1}}}]])"},
        EventCase{"DeletedRelationshipWithoutImages",
                  "CREATE (:Item {id: 'a'})-[:LINKS {w: 1}]->(:Item {id: 'b'})", "off",
                  "MATCH (:Item)-[r:LINKS]->(:Item) DELETE r",
                  kColumns + R"([[1,"delete","relationship",null,null,"LINKS","a","b",{"after":null,"before":null}]])"},
        EventCase{"CreatedRelationshipAndItsEnds", "", "off",
                  "CREATE (:Item {id: 'a'})-[:LINKS {w: 1}]->(:Item {id: 'b'})",
                  kColumns + R"([[1,"create","node","Item","a",null,null,null,)"
                             R"({"after":{"labels":[],"properties":{},"title":"Item_a"},"before":null}],)"
                             R"([2,"create","node","Item","b",null,null,null,)"
                             R"({"after":{"labels":[],"properties":{},"title":"Item_b"},"before":null}],)"
                             R"([3,"create","relationship",null,null,"LINKS","a","b",)"
                             R"({"after":{"properties":{"w":1}},"before":null}]])"},
        EventCase{"LabelsBeforeAndAfter", "CREATE (:Item {id: 'a'})", "full", "MATCH (i:Item) SET i:Hot",
                  kColumns + R"([[1,"update","node","Item","a",null,null,null,)"
                             R"({"after":{"labels":["Hot"],"properties":{},"title":"Item_a"},)"
                             R"("before":{"labels":[],"properties":{},"title":"Item_a"}}]])"}),
    [](const auto& info) { return info.param.name; });


// Five items created while capture runs with capacity 10: events 1 to 5.
dir_graph::SharedGraph five_captured_items() {
  // Each CREATE is a statement of its own and so publishes one event, and the capacity of 10
  // leaves room for all five. Enrichment is not given and is therefore 'off'. The handle is
  // returned rather than the reference, so that the caller keeps the graph alive.
  dir_graph::SharedGraph held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *held;
  run_json(graph, "CALL db.cdc.enable({capacity: 10})");
  for (int i = 1; i <= 5; ++i) run_json(graph, "CREATE (:Item {id: " + std::to_string(i) + "})");
  return held;
}

// Reads the whole retained log, oldest change first, which makes it visible which events a smaller
// capacity or a rollback has removed or kept.
std::string seqs(dir_graph::DirGraph& graph) { return run_json(graph, "CALL db.cdc.query() YIELD seq RETURN seq"); }

// Calling enable while capture is running changes the settings of the existing log instead of
// starting another, so cursors handed out earlier keep their epoch and log identity.
TEST(CdcReconfiguration, ASmallerCapacityCommittedDropsTheOldestAndKeepsTheEpoch) {
  const dir_graph::SharedGraph graph_held = five_captured_items();
  dir_graph::DirGraph& graph = *graph_held;
  // Epoch and identity are read before the second enable, so the later comparison shows that they
  // were kept and not merely that some values exist.
  const std::uint64_t epoch = status_of(graph).epoch;
  const std::uint64_t log_id = status_of(graph).log_id;
  EXPECT_EQ(run_json(graph,
                     "CALL db.cdc.enable({capacity: 2, enrichment: 'full'}) YIELD enabled, capacity, enrichment "
                     "RETURN enabled, capacity, enrichment"),
            R"(["enabled","capacity","enrichment"] [[true,2,"full"]])");
  // The fields are epoch, capacity, number buffered, earliest, current, enrichment and log
  // identity. Shrinking from 10 to 2 drops changes 1 to 3, which leaves 2 buffered, 4 to 5. The
  // parentheses around the braces are needed because the macro would otherwise split its arguments
  // at the commas inside them.
  EXPECT_EQ(status_of(graph), (cdc::CdcStatus{epoch, 2, 2, 4, 5, cdc::CdcEnrichment::Full, log_id}));
  EXPECT_EQ(seqs(graph), R"(["seq"] [[4],[5]])");
  // The ring is full at its new capacity, so change 6 pushes out change 4, and numbering carries
  // on from 5 rather than starting again.
  run_json(graph, "CREATE (:Item {id: 6})");
  EXPECT_EQ(seqs(graph), R"(["seq"] [[5],[6]])");
}

// A statement that does some work and then fails in its last clause. The message is given without
// the "Cypher execution error: " prefix, which the test adds.
struct RolledBackCase {
  std::string name;
  std::string statement;
  std::string message;
};
void PrintTo(const RolledBackCase& c, std::ostream* os) { *os << c.name; }

class CdcRolledBack : public ::testing::TestWithParam<RolledBackCase> {};

// A failed statement must undo its procedure calls as well as its writes. Status, retained events
// and graph contents are each compared with what they were before, since any one of them could be
// restored without the others.
TEST_P(CdcRolledBack, PublishesNothingAndKeepsTheOldConfiguration) {
  const RolledBackCase& c = GetParam();
  const dir_graph::SharedGraph graph_held = five_captured_items();
  dir_graph::DirGraph& graph = *graph_held;
  const cdc::CdcStatus before = status_of(graph);
  // Taken before the failing statement and compared as text afterwards, so a node left behind,
  // such as the item 8 of the WritesOnly case, would show up here.
  const std::string picture = storage::testing::graph_picture(graph_backend(graph));
  EXPECT_EQ(refusal(graph, c.statement), "Cypher execution error: " + c.message);
  EXPECT_EQ(status_of(graph), before);
  EXPECT_EQ(seqs(graph), R"(["seq"] [[1],[2],[3],[4],[5]])");
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(graph)), picture);
  // A completed disable leaves a hand-off that tells where the epoch ended. The Disable case rolls
  // that call back, so none may remain.
  EXPECT_FALSE(dir_graph::graph_cdc_handoff(graph).has_value());
  // What the failed statement captured is gone: the next statement publishes only its own change.
  run_json(graph, "CREATE (:Item {id: 7})");
  // The cursor is built from the status taken before the failure, so it is accepted only if the
  // epoch and the log identity survived. Item 7 receives sequence number 6, which shows that the
  // failed statement used up no number.
  EXPECT_EQ(run_json(graph, "CALL db.cdc.query({from: '" + cursor(before, 5) +
                                "'}) YIELD seq, nodeId RETURN seq, nodeId"),
            R"(["seq","nodeId"] [[6,7]])");
}

const std::string kImmutable = "Cannot SET node id \u2014 it is immutable";

// Every case fails on setting the id of item 1, which five_captured_items creates, so the MATCH
// has to find it for the statement to reach the error. The clause before the failure differs: a
// shrinking enable, which would have dropped changes 1 to 4, a disable, or a plain create.
INSTANTIATE_TEST_SUITE_P(
    Statements, CdcRolledBack,
    ::testing::Values(
        RolledBackCase{"ShrinkingEnable",
                       "CALL db.cdc.enable({capacity: 1, enrichment: 'full'}) YIELD enabled "
                       "WITH enabled MATCH (n:Item {id: 1}) SET n.id = 9",
                       kImmutable},
        RolledBackCase{"Disable",
                       "CALL db.cdc.disable() YIELD wasEnabled WITH wasEnabled MATCH (n:Item {id: 1}) SET n.id = 9",
                       kImmutable},
        RolledBackCase{"WritesOnly", "CREATE (:Item {id: 8}) WITH 1 AS one MATCH (n:Item {id: 1}) SET n.id = 9",
                       kImmutable}),
    [](const auto& info) { return info.param.name; });

// A plain TEST, because it starts from a graph that never had capture, unlike the parameterised
// cases, which start from a running log. The parameterised ones are registered under the prefix
// Statements, so the shared suite name does not clash.
TEST(CdcRolledBack, AnEnableOnAGraphWithoutCaptureLeavesItWithout) {
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  run_json(graph, "CREATE (:Item {id: 1})");
  // The returned message is ignored on purpose; refusal itself records a failure should the
  // statement succeed.
  refusal(graph, "CALL db.cdc.enable() YIELD enabled WITH enabled MATCH (n:Item {id: 1}) SET n.id = 9");
  EXPECT_FALSE(cdc::cdc_status_snapshot(graph).has_value());
  // The status only tells whether a log is published. The backend is asked separately, so that a
  // recording still attached to it after the rollback would be noticed.
  EXPECT_EQ(graph_backend(graph).recording(), nullptr);
}

// Follows one graph through disable, a second disable, a write while capture is off and a new
// enable. The steps depend on each other's state, so their order matters.
TEST(CdcDisable, HandsOffWhereTheLogEndedAndAnEnableStartsANewEpoch) {
  const dir_graph::SharedGraph graph_held = five_captured_items();
  dir_graph::DirGraph& graph = *graph_held;
  const std::uint64_t epoch = status_of(graph).epoch;
  EXPECT_EQ(run_json(graph, "CALL db.cdc.disable()"), R"(["enabled","wasEnabled"] [[false,true]])");
  EXPECT_FALSE(cdc::cdc_status_snapshot(graph).has_value());
  // The hand-off pairs the ended epoch with its last sequence number, 5 for the five creates. It
  // is what later lets db.cdc.query tell a consumer with an old cursor how many changes it missed.
  EXPECT_EQ(dir_graph::graph_cdc_handoff(graph), (dir_graph::CdcHandoff{epoch, 5}));
  EXPECT_EQ(graph_backend(graph).recording(), nullptr);
  // Disabling twice is not an error. The second call reports wasEnabled as false, so a caller can
  // tell whether it was the one that stopped capture.
  EXPECT_EQ(run_json(graph, "CALL db.cdc.disable()"), R"(["enabled","wasEnabled"] [[false,false]])");
  // Status answers without capture, with one row of nulls, whereas current, earliest and query are
  // refused in that state.
  EXPECT_EQ(run_json(graph,
                     "CALL db.cdc.status() YIELD enabled, epoch, capacity, enrichment, buffered, earliest, current "
                     "RETURN enabled, epoch, capacity, enrichment, buffered, earliest, current"),
            R"(["enabled","epoch","capacity","enrichment","buffered","earliest","current"] )"
            R"([[false,null,null,null,null,null,null]])");
  // Written while capture is off, so it must not appear in the next log; the zero buffered events
  // and current number 0 checked below depend on that.
  run_json(graph, "CREATE (:Item {id: 6})");
  run_json(graph, "CALL db.cdc.enable()");
  const cdc::CdcStatus again = status_of(graph);
  // The new epoch has to be greater, not just different, from the one that ended.
  EXPECT_GT(again.epoch, epoch);
  // Epoch and identity are copied from the status itself, so this line checks only the other
  // fields: default capacity 65536, nothing buffered, enrichment off. An empty log reports
  // earliest 1 and current 0, the next number to be given out and the one before it.
  EXPECT_EQ(again, (cdc::CdcStatus{again.epoch, 65536, 0, 1, 0, cdc::CdcEnrichment::Off, again.log_id}));
}

// A call that must be refused together with its full message, apart from the common
// execution-error prefix that the test puts in front.
struct RefusedCase {
  std::string name;
  std::string statement;
  std::string message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class CdcRefusals : public ::testing::TestWithParam<RefusedCase> {};

// Capture runs with capacity 10 and five events; a refusal changes nothing of it.
TEST_P(CdcRefusals, NameWhatIsWrong) {
  const RefusedCase& c = GetParam();
  const dir_graph::SharedGraph graph_held = five_captured_items();
  dir_graph::DirGraph& graph = *graph_held;
  const cdc::CdcStatus before = status_of(graph);
  EXPECT_EQ(refusal(graph, c.statement), "Cypher execution error: " + c.message);
  EXPECT_EQ(status_of(graph), before);
}

// The cases also fix the order and spelling of the checks. With both capacity 0 and enrichment
// 'DIFF' the message names the enrichment, so that is looked at first. It shows 'diff' in lower
// case, while the unknown 'Fully' is echoed as written. A capacity of 10000001 is one above the
// limit, and its message starts with "Invalid argument" instead of the procedure's name.
INSTANTIATE_TEST_SUITE_P(
    Calls, CdcRefusals,
    ::testing::Values(
        RefusedCase{"CapacityZero", "CALL db.cdc.enable({capacity: 0})",
                    "db.cdc.enable: 'capacity' must be a positive integer number of events, got Int64(0)."},
        RefusedCase{"CapacityText", "CALL db.cdc.enable({capacity: '5'})",
                    "db.cdc.enable: 'capacity' must be a positive integer number of events, got String(\"5\")."},
        RefusedCase{"CapacityAboveTheMaximum", "CALL db.cdc.enable({capacity: 10000001})",
                    "Invalid argument: change-data-capture capacity 10000001 exceeds the maximum of 10000000 events. "
                    "The log is held in memory, so its bound is a memory bound; keep a retention window a consumer "
                    "can actually catch up across, not an unbounded one."},
        RefusedCase{"EnrichmentNotAString", "CALL db.cdc.enable({enrichment: 1})",
                    "db.cdc.enable: 'enrichment' must be the string 'off' or 'full', got Int64(1)."},
        RefusedCase{"EnrichmentUnknown", "CALL db.cdc.enable({enrichment: 'Fully'})",
                    "db.cdc.enable: 'Fully' is not a change-capture enrichment mode. Accepted: 'off' (after-image "
                    "only, the default), 'full' (before and after images)."},
        RefusedCase{"EnrichmentCheckedBeforeCapacity", "CALL db.cdc.enable({capacity: 0, enrichment: 'DIFF'})",
                    "db.cdc.enable: 'enrichment' does not accept 'diff'. Neo4j's third txLogEnrichment value narrows "
                    "the recorded before-image to the properties that changed, which saves ring bytes but not "
                    "capture work \u2014 the diff is computed *from* the full before-image, so the read this mode "
                    "exists to avoid still happens. Tessel offers the two modes whose cost differs: 'off' "
                    "(after-image only) and 'full' (before and after). A consumer that wants a diff can compute one "
                    "from a 'full' event, where both sides are present."},
        RefusedCase{"UnknownKey", "CALL db.cdc.enable({size: 5})",
                    "db.cdc.enable: unknown parameter 'size'. Accepted: capacity, enrichment."},
        RefusedCase{"DisableTakesNoKeys", "CALL db.cdc.disable({now: true})",
                    "db.cdc.disable: unknown parameter 'now'. Accepted: (none \u2014 this procedure takes no "
                    "parameters)."}),
    [](const auto& info) { return info.param.name; });

TEST(CdcCursors, AddressTheNewestAndTheOldestRetainedChange) {
  const dir_graph::SharedGraph graph_held = five_captured_items();
  dir_graph::DirGraph& graph = *graph_held;
  // Shrinking to 3 drops changes 1 and 2, so the oldest retained change is no longer the first
  // ever published and the earliest cursor can be told apart from a fixed start.
  run_json(graph, "CALL db.cdc.enable({capacity: 3})");
  const cdc::CdcStatus log = status_of(graph);
  // A cursor names the last change already read. The current cursor therefore carries 5, and a
  // query from it returns only what is published later.
  EXPECT_EQ(run_json(graph, "CALL db.cdc.current() YIELD id AS c RETURN c"),
            R"(["c"] [[")" + cursor(log, 5) + R"("]])");
  // The cursor carries 2 although the oldest retained change is 3, because a query returns what
  // comes after its cursor. A cursor at 3 would skip that change.
  EXPECT_EQ(run_json(graph, "CALL db.cdc.earliest() YIELD id RETURN id"),
            R"(["id"] [[")" + cursor(log, 2) + R"("]])");
  // The yielded id is passed on inside the same statement, so the cursor also has to work as a
  // value bound at run time and not only as a literal. Nothing follows the newest change, hence no
  // rows.
  EXPECT_EQ(run_json(graph, "CALL db.cdc.current() YIELD id CALL db.cdc.query({from: id}) YIELD seq RETURN seq"),
            R"(["seq"] [])");
  // From the position before change 3, a limit of 2 takes 3 and 4 and leaves 5, so a consumer can
  // page forward without losing changes.
  EXPECT_EQ(run_json(graph,
                     "CALL db.cdc.earliest() YIELD id CALL db.cdc.query({from: id, maxRows: 2}) YIELD seq "
                     "RETURN seq"),
            R"(["seq"] [[3],[4]])");
}

TEST(CdcCursors, TheReadersRefuseAGraphWithoutCapture) {
  const dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  dir_graph::DirGraph& graph = *graph_held;
  // The list holds character pointers. Each is copied into a std::string so that it can be joined
  // with the surrounding text by plus.
  for (const std::string name : {"db.cdc.current", "db.cdc.earliest", "db.cdc.query"})
    EXPECT_EQ(refusal(graph, "CALL " + name + "()"),
              "Cypher execution error: " + name +
                  ": change data capture is not enabled on this graph. Start it with CALL db.cdc.enable() \u2014 "
                  "the log is opt-in runtime state, so nothing was recorded before it was enabled.");
}

// Two epochs: the first ended at change 5 when capture was switched off, the second holds changes 3 to 5 of its
// own (capacity 3). In the cases below "OLD" and "NEW" stand for the two epochs in a cursor's 16 digits, "LOG"
// for the second log's identity and "ELSE" for another, and "{old}" and "{new}" for the epochs in decimal. A
// cursor without an identity is of the form earlier releases gave out.
struct StreamQueryCase {
  std::string name;
  std::string arguments;  // the map passed to db.cdc.query
  std::string outcome;    // the sequence numbers returned, or the error text
};
void PrintTo(const StreamQueryCase& c, std::ostream* os) { *os << c.name; }

// Takes the text by value and edits the copy. The markers are upper-case words or stand in braces,
// while the inserted values are lower-case hexadecimal or decimal digits, so no replacement can
// create a marker for a later one. A case text must not use OLD, NEW, LOG or ELSE in any other
// sense.
std::string with_epochs(std::string text, std::uint64_t old_epoch, const cdc::CdcStatus& log) {
  const std::uint64_t new_epoch = log.epoch;
  // The search resumes behind the inserted text, so what was put in is never scanned again and the
  // loop ends even if it should contain the marker.
  const auto replace_all = [&text](const std::string& what, const std::string& by) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
      text.replace(at, what.size(), by);
  };
  replace_all("OLD", hex16(old_epoch));
  replace_all("NEW", hex16(new_epoch));
  replace_all("LOG", hex16(log.log_id));
  // Flipping the lowest bit gives an identity that is certain to differ from the real one,
  // whatever that is: 6 becomes 7 and 7 becomes 6.
  replace_all("ELSE", hex16(log.log_id ^ 1));
  // Error messages print epochs in decimal while cursors hold them in hexadecimal, so each epoch
  // has two markers.
  replace_all("{old}", std::to_string(old_epoch));
  replace_all("{new}", std::to_string(new_epoch));
  return text;
}

class CdcStreamQuery : public ::testing::TestWithParam<StreamQueryCase> {};

// Runs one query against the second of two epochs, with the hand-off of the first still recorded,
// so a single setup serves current, outdated and foreign cursors.
TEST_P(CdcStreamQuery, ChecksItsCursorAndOptions) {
  const StreamQueryCase& c = GetParam();
  const dir_graph::SharedGraph graph_held = five_captured_items();
  dir_graph::DirGraph& graph = *graph_held;
  // Has to be read before the disable, after which there is no status left to take it from.
  const std::uint64_t old_epoch = status_of(graph).epoch;
  run_json(graph, "CALL db.cdc.disable()");
  run_json(graph, "CALL db.cdc.enable({capacity: 3})");
  // The items have ids 6 to 10, but the new log numbers its changes from 1. With capacity 3 it
  // keeps changes 3 to 5, so ids and sequence numbers must not be confused here.
  for (int i = 6; i <= 10; ++i) run_json(graph, "CREATE (:Item {id: " + std::to_string(i) + "})");
  const cdc::CdcStatus before = status_of(graph);
  const std::string text = "CALL db.cdc.query(" + with_epochs(c.arguments, old_epoch, before) +
                           ") YIELD seq RETURN seq";
  // Neither run_json nor refusal fits, because the table mixes queries that succeed with queries
  // that fail. Rows and error text share one string, so a wrong kind of outcome shows as a
  // mismatch.
  const auto result = execute_mut(graph, text, ExecuteOptions{});
  const std::string outcome = result ? tessel::testing::rows_json(*result) : result.error().message();
  EXPECT_EQ(outcome, with_epochs(c.outcome, old_epoch, before)) << text;
  // Reading consumes nothing and a refused query changes nothing, so the same status must hold
  // after either outcome.
  EXPECT_EQ(status_of(graph), before);
}

// Common beginning of the messages for a cursor of the first epoch. The cases append the hand-off
// sentence, the count of missed changes where there is one, and the advice to resync.
const std::string kMismatch =
    "Cypher execution error: db.cdc.query: this cursor belongs to change-stream epoch {old}, and this graph is "
    "serving epoch {new}. The log is in-process runtime state, so a new epoch means a different log: capture was "
    "restarted, the graph was loaded from a file, or this is an independent copy.";
// A cursor of the second epoch's number that is not the second log's: nothing of the log it came from is known.
const std::string kSameEpochElsewhere =
    "Cypher execution error: db.cdc.query: this cursor belongs to change-stream epoch {new} of another log, and this "
    "graph is serving epoch {new}. The log is in-process runtime state, so a new epoch means a different log: "
    "capture was restarted, the graph was loaded from a file, or this is an independent copy. Resync with "
    "db.cdc.earliest() \u2014 the changes the old cursor addressed are not in this log.";
// The 5 comes from the five creates of the first epoch, kept as a hand-off when the test disables
// capture. The leading space joins it to the sentence before.
const std::string kEndedAt5 = " That epoch ended at change 5, recorded when this graph was last saved.";
const std::string kResync =
    " Resync with db.cdc.earliest() to read what this log holds, or db.cdc.current() to take only what happens "
    "next.";
// The refusal of a cursor past change 5, the newest of the log.
std::string addresses_change(int seq) {
  // Only the cursor's number varies. The 5 in the text is fixed by the five creates of the second
  // epoch and has to change together with that loop.
  return "Cypher execution error: db.cdc.query: this cursor addresses change " + std::to_string(seq) +
         ", and this log has published only up to change 5. A cursor is the opaque string db.cdc.current() or "
         "db.cdc.earliest() returns, and neither can name a change that does not exist \u2014 so this one was "
         "built, edited, or carried over from somewhere else. Pass back a cursor this log gave you.";
}
// Begins with the closing quote of the rejected cursor, so a case writes the opening quote and the
// cursor text before it.
const std::string kNotACursor =
    "' is not a change-stream cursor. A cursor is the opaque string db.cdc.current() or db.cdc.earliest() returns "
    "\u2014 pass one of those back unmodified rather than building one.";

// A cursor at n asks for change n + 1. With 3 the oldest retained, 2 is still accepted but 1 is
// too old. In the old epoch, which ended at 5, a cursor at 3 missed 5 - 3 = 2 changes, one at 5
// missed none, and one at 7 gets no count. Hexadecimal ffffffff is 4294967295, an epoch with no
// hand-off, so that message cannot say where it ended. The short form is 37 characters; one fewer
// or one more is not a cursor. With the current epoch's number it is still refused, as it cannot
// prove which log it came from.
INSTANTIATE_TEST_SUITE_P(
    Queries, CdcStreamQuery,
    ::testing::Values(
        StreamQueryCase{"NoCursorReadsEveryRetainedChange", "", "[[3],[4],[5]]"},
        StreamQueryCase{"FromTheOldestRetained", "{from: 'cdc:NEW:0000000000000002:LOG'}", "[[3],[4],[5]]"},
        StreamQueryCase{"FromARowsPosition", "{from: 'cdc:NEW:0000000000000003:LOG'}", "[[4],[5]]"},
        StreamQueryCase{"FromTheNewest", "{from: 'cdc:NEW:0000000000000005:LOG'}", "[]"},
        // Read as change 10: upper-case digits and a leading plus sign are hexadecimal all the same.
        StreamQueryCase{"UpperCaseDigitsAndAPlusSign", "{from: 'cdc:NEW:+00000000000000A:LOG'}",
                        addresses_change(10)},
        StreamQueryCase{"MaxRowsTakesTheOldest", "{maxRows: 2}", "[[3],[4]]"},
        StreamQueryCase{"ACursorPastTheNewest", "{from: 'cdc:NEW:0000000000000006:LOG'}",
                        addresses_change(6)},
        StreamQueryCase{"ACursorBehindTheRing", "{from: 'cdc:NEW:0000000000000001:LOG'}",
                        "Cypher execution error: db.cdc.query: this cursor is too old \u2014 it asks for change 2 "
                        "but the oldest change still retained is 3. The log is a bounded ring, so a consumer that "
                        "falls further behind than its capacity loses the gap for good. Resync with "
                        "db.cdc.earliest() and accept the gap, or raise the retention with CALL "
                        "db.cdc.enable({capacity: <larger>})."},
        StreamQueryCase{"OldEpochTwoChangesBehind", "{from: 'cdc:OLD:0000000000000003'}",
                        kMismatch + kEndedAt5 +
                            " You had consumed up to change 3, so 2 changes published before the save were never "
                            "delivered \u2014 and are not recoverable, because the log is not persisted." +
                            kResync},
        StreamQueryCase{"OldEpochOneChangeBehind", "{from: 'cdc:OLD:0000000000000004'}",
                        kMismatch + kEndedAt5 +
                            " You had consumed up to change 4, so 1 change published before the save were never "
                            "delivered \u2014 and are not recoverable, because the log is not persisted." +
                            kResync},
        StreamQueryCase{"OldEpochCaughtUp", "{from: 'cdc:OLD:0000000000000005'}",
                        kMismatch + kEndedAt5 +
                            " You were caught up at that point, so nothing published before the save was missed." +
                            kResync},
        StreamQueryCase{"OldEpochPastItsEnd", "{from: 'cdc:OLD:0000000000000007'}", kMismatch + kEndedAt5 + kResync},
        StreamQueryCase{"AnEpochNeverHandedOff", "{from: 'cdc:00000000ffffffff:0000000000000001'}",
                        "Cypher execution error: db.cdc.query: this cursor belongs to change-stream epoch 4294967295, "
                        "and this graph is serving epoch {new}. The log is in-process runtime state, so a new epoch "
                        "means a different log: capture was restarted, the graph was loaded from a file, or this is "
                        "an independent copy. Resync with db.cdc.earliest() \u2014 the changes the old cursor "
                        "addressed are not in this log."},
        StreamQueryCase{"AnotherLogOfTheSameEpoch", "{from: 'cdc:NEW:0000000000000003:ELSE'}",
                        kSameEpochElsewhere},
        StreamQueryCase{"ACursorWithoutTheLogsIdentity", "{from: 'cdc:NEW:0000000000000003'}",
                        kSameEpochElsewhere},
        StreamQueryCase{"IdentityNotHexadecimal", "{from: 'cdc:NEW:0000000000000003:000000000000000g'}",
                        "Cypher execution error: db.cdc.query: 'cdc:NEW:0000000000000003:000000000000000g" +
                            kNotACursor},
        StreamQueryCase{"IdentityAfterAnotherSeparator", "{from: 'cdc:NEW:0000000000000003-LOG'}",
                        "Cypher execution error: db.cdc.query: 'cdc:NEW:0000000000000003-LOG" + kNotACursor},
        StreamQueryCase{"ThirtySixCharacters", "{from: 'cdc:NEW:000000000000000'}",
                        "Cypher execution error: db.cdc.query: 'cdc:NEW:000000000000000" + kNotACursor},
        StreamQueryCase{"ThirtyEightCharacters", "{from: 'cdc:NEW:00000000000000000'}",
                        "Cypher execution error: db.cdc.query: 'cdc:NEW:00000000000000000" + kNotACursor},
        StreamQueryCase{"SecondColonElsewhere", "{from: 'cdc:0000000000000001000:0000000000000'}",
                        "Cypher execution error: db.cdc.query: 'cdc:0000000000000001000:0000000000000" +
                            kNotACursor},
        StreamQueryCase{"NotHexadecimal", "{from: 'cdc:NEW:000000000000000g'}",
                        "Cypher execution error: db.cdc.query: 'cdc:NEW:000000000000000g" + kNotACursor},
        StreamQueryCase{"FromNotAString", "{from: 5}",
                        "Cypher execution error: db.cdc.query: 'from' must be a cursor string from "
                        "db.cdc.current() or db.cdc.earliest(), got Int64(5)."},
        StreamQueryCase{"MaxRowsZero", "{maxRows: 0}",
                        "Cypher execution error: db.cdc.query: 'maxRows' must be a positive integer number of rows, "
                        "got Int64(0)."},
        StreamQueryCase{"MaxRowsNegative", "{maxRows: -1}",
                        "Cypher execution error: db.cdc.query: 'maxRows' must be a positive integer number of rows, "
                        "got Int64(-1)."},
        StreamQueryCase{"ChangesToWithoutBeforeImages", "{selectors: [{changesTo: ['n']}]}",
                        "Cypher execution error: db.cdc.query: the 'changesTo' selector compares an event's before- "
                        "and after-images, and this log captures no before-image (enrichment is 'off'). Every "
                        "listed property would read as newly set, so the filter would match changes it was not "
                        "asked for. Restart capture with CALL db.cdc.enable({enrichment: 'full'}) \u2014 it keeps "
                        "the epoch, so live cursors survive \u2014 and changes committed after that carry both "
                        "halves."},
        StreamQueryCase{"TheSelectorIsCheckedBeforeTheCursor", "{selectors: [{}], from: 'nope'}",
                        "Cypher execution error: db.cdc.query: an empty selector map constrains nothing, so it would "
                        "match every change while looking like a filter \u2014 which is what a selector built from "
                        "an empty set of conditions produces. Omit 'selectors' entirely to read everything."},
        StreamQueryCase{"UnknownKey", "{since: 1}",
                        "Cypher execution error: db.cdc.query: unknown parameter 'since'. Accepted: from, selectors, "
                        "maxRows."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
