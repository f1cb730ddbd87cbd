#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/engine/engine.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "datatypes/civil_date.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/cypher_write.hpp"
#include "support/valid_time_declarations.hpp"

// The valid-time record a statement reports with its result: where its context came from, the instant, the
// declared targets, the rows each hid and the relationships hidden only by an end node, and whether the rows
// were filtered at all. An instant at which nothing is hidden runs the statement unfiltered ("plain").
namespace tessel::graph::languages::cypher::statement::testing {
namespace {
namespace diagnostics_cases {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using pattern::TemporalDiagnostics;

using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;
using tessel::testing::run_write;

// Four functions and five calls, half-open intervals. Every row is valid in mid-2012; before 2010 only `d`
// is; `c` starts in 2011 and `b` ends in 2013. The second a->b call and d->c have no interval.
DirGraph calls_graph() {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph,
            "CREATE (a:Fn {id: 'a', vf: date('2010-01-01'), vt: date('2020-01-01')}),"
            " (b:Fn {id: 'b', vf: date('2010-01-01'), vt: date('2013-01-01')}),"
            " (c:Fn {id: 'c', vf: date('2011-01-01')}), (d:Fn {id: 'd'}),"
            " (a)-[:CALLS {vf: date('2010-01-01')}]->(b), (a)-[:CALLS {vf: date('2010-01-01')}]->(c),"
            " (b)-[:CALLS {vf: date('2012-01-01')}]->(d), (d)-[:CALLS]->(c), (a)-[:CALLS]->(b)");
  const TemporalConfig config{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  declare_node_valid_time(graph, "Fn", config);
  declare_relationship_valid_time(graph, "CALLS", config);
  return graph;
}

std::optional<TemporalDiagnostics> diagnostics_of(const DirGraph& graph, const std::string& text) {
  auto result = execute_read(graph, text, ExecuteOptions{});
  if (!result) throw std::runtime_error(result.error().message());
  return result->temporal;
}

const std::vector<std::string> kTargets = {"(:Fn)", "[:CALLS]"};

struct DiagnosticsCase {
  std::string label;
  std::string statement;
  std::optional<TemporalDiagnostics> want;  // session_version filled from the graph
};

void PrintTo(const DiagnosticsCase& c, std::ostream* out) { *out << c.label; }

TemporalDiagnostics guarded(std::string instant, std::uint64_t fn, std::uint64_t calls, std::uint64_t endpoint) {
  return {"VALID_TIME", "explicit", std::move(instant), kTargets, {{"(:Fn)", fn}, {"[:CALLS]", calls}},
          endpoint, "guarded", false, 0};
}

// Reaches both declarations: every function with the functions it calls.
const std::string kBoth = "MATCH (n:Fn) OPTIONAL MATCH (n)-[:CALLS]->(m:Fn) RETURN n.id, m.id";

const std::vector<DiagnosticsCase> kCases = {
    {"every version", "FOR VALID_TIME ALL " + kBoth,
     TemporalDiagnostics{"VALID_TIME", "all", "all", {}, {}, std::nullopt, "plain", false, 0}},
    // Only d is valid: the d->c call is hidden by c, the open a->b call by both its ends, counted once.
    {"before every interval", "FOR VALID_TIME AS OF date('2009-06-01') " + kBoth,
     guarded("2009-06-01", 3, 3, 2)},
    {"c not started", "FOR VALID_TIME AS OF date('2010-06-01') " + kBoth,
     guarded("2010-06-01", 1, 1, 2)},
    {"b ended, its calls valid", "FOR VALID_TIME AS OF date('2014-01-01') " + kBoth,
     guarded("2014-01-01", 1, 0, 3)},
    {"a date-time instant", "FOR VALID_TIME AS OF datetime('2010-06-01T12:30:00') " + kBoth,
     guarded("2010-06-01T12:30:00", 1, 1, 2)},
    {"the axis in lower case", "FOR valid_time AS OF date('2010-06-01') " + kBoth,
     guarded("2010-06-01", 1, 1, 2)},
    {"nothing hidden", "FOR VALID_TIME AS OF date('2012-06-01') " + kBoth,
     TemporalDiagnostics{"VALID_TIME", "explicit", "2012-06-01", kTargets, {{"(:Fn)", 0}, {"[:CALLS]", 0}}, 0,
                         "plain", false, 0}},
};

class ValidTimeDiagnostics : public ::testing::TestWithParam<DiagnosticsCase> {};

TEST_P(ValidTimeDiagnostics, ReportsTheContextWithTheResult) {
  const DirGraph graph = calls_graph();
  std::optional<TemporalDiagnostics> want = GetParam().want;
  if (want) want->session_version = graph_generation(graph);
  EXPECT_EQ(diagnostics_of(graph, GetParam().statement), want);
}

INSTANTIATE_TEST_SUITE_P(Statements, ValidTimeDiagnostics, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

TEST(ValidTimeDiagnosticsRoute, AnInstantThatHidesNothingGivesTheRowsOfEveryVersion) {
  const DirGraph graph = calls_graph();
  for (const char* body : {"MATCH (n:Fn) RETURN n.id", "MATCH (a:Fn)-[:CALLS]->(b) RETURN a.id, b.id",
                           "MATCH (n:Fn) RETURN count(n)"}) {
    EXPECT_EQ(rows_of(graph, std::string("FOR VALID_TIME AS OF date('2012-06-01') ") + body, false),
              rows_of(graph, std::string("FOR VALID_TIME ALL ") + body, false))
        << body;
    // The filtered road still hides rows a step away from that instant.
    EXPECT_NE(rows_of(graph, std::string("FOR VALID_TIME AS OF date('2010-06-01') ") + body, false),
              rows_of(graph, std::string("FOR VALID_TIME ALL ") + body, false))
        << body;
  }
}

TEST(ValidTimeDiagnosticsRoute, AGraphWithoutDeclarationsReportsNoContextWithoutAnInstant) {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph, "CREATE (:Fn {id: 'a'})");
  EXPECT_EQ(diagnostics_of(graph, "FOR VALID_TIME ALL MATCH (n) RETURN n.id"), std::nullopt);
  EXPECT_EQ(diagnostics_of(graph, "MATCH (n) RETURN n.id"), std::nullopt);
}

TEST(ValidTimeDiagnosticsRoute, AWriteUnderEveryVersionReportsTheCounterItStartedFrom) {
  DirGraph graph = calls_graph();
  const std::uint64_t before = graph_generation(graph);
  auto done = write::execute_mut(graph, "FOR VALID_TIME ALL CREATE (:Fn {id: 'e'})", ExecuteOptions{}, std::nullopt);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->temporal, (TemporalDiagnostics{"VALID_TIME", "all", "all", {}, {}, std::nullopt, "plain", false, before}));
  EXPECT_GT(graph_generation(graph), before);
}

// Every declaration the statement reaches is a target (an unlabelled node reaches every label), node labels
// first, each kind by name; a label without nodes hides nothing, and a relationship type declared for a
// source type is named with it.
TEST(ValidTimeDiagnosticsRoute, TargetsFollowTheDeclarationsInTargetOrder) {
  DirGraph graph = calls_graph();
  const TemporalConfig config{"vf", "vt", ValidityConvention::HalfOpen, std::string("Fn"), std::nullopt};
  // The source-keyed declaration takes the place of the one for every source type.
  dir_graph::remove_valid_time_declaration(graph,
                                           {features::temporal::DeclarationKind::Relationship, "CALLS", std::nullopt});
  declare_relationship_valid_time(graph, "CALLS", config);
  declare_node_valid_time(graph, "Aaa", graph_catalogue(graph).valid_time_registry().nodes.at("Fn"));
  const auto got =
      diagnostics_of(graph, "FOR VALID_TIME AS OF date('2010-06-01') MATCH (n) OPTIONAL MATCH (n)-[:CALLS]->(m) RETURN n.id");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->targets, (std::vector<std::string>{"(:Aaa)", "(:Fn)", "[:CALLS from :Fn]"}));
  EXPECT_EQ(got->hidden, (std::vector<std::pair<std::string, std::uint64_t>>{
                             {"(:Aaa)", 0}, {"(:Fn)", 1}, {"[:CALLS from :Fn]", 1}}));
  EXPECT_EQ(got->endpoint_invalid, 2u);
}

// The relationships hidden only by an end node are counted once per covered list: instants whose counts
// hide the same rows share the count, a change of declarations keeps it, and a write empties it so that the
// next statement counts the new relationship.
TEST(ValidTimeDiagnosticsRoute, EndpointInvalidCountsAreKeptByTheirCountsAndGoWithAWrite) {
  DirGraph graph = calls_graph();
  const auto endpoint_invalid = [&](const char* day) {
    const auto got = diagnostics_of(graph, std::string("FOR VALID_TIME AS OF date('") + day + "') " + kBoth);
    return got ? got->endpoint_invalid : std::nullopt;
  };
  // Twice round, so that the second round reads what the first kept.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(endpoint_invalid("2009-06-01"), 2u) << round;
    EXPECT_EQ(endpoint_invalid("2010-06-01"), 2u) << round;
    EXPECT_EQ(endpoint_invalid("2014-01-01"), 3u) << round;
    // The same valid rows as 2010-06-01.
    EXPECT_EQ(endpoint_invalid("2010-09-01"), 2u) << round;
  }
  EXPECT_EQ(temporal_caches(graph).endpoint_invalid_count(), 3u);
  temporal_caches(graph).declarations_changed();
  EXPECT_EQ(temporal_caches(graph).endpoint_invalid_count(), 3u);
  EXPECT_EQ(endpoint_invalid("2014-01-01"), 3u);

  // d -> b without an interval: valid under its own declaration, hidden by b in 2009 and 2014.
  run_write(graph, "FOR VALID_TIME ALL MATCH (d:Fn {id: 'd'}), (b:Fn {id: 'b'}) CREATE (d)-[:CALLS]->(b)");
  EXPECT_EQ(endpoint_invalid("2009-06-01"), 3u);
  EXPECT_EQ(endpoint_invalid("2014-01-01"), 4u);
  EXPECT_EQ(endpoint_invalid("2010-06-01"), 2u);
  // a and c swap their from bounds: the counts at 2010-06-01 stay, but a hides its three calls now.
  run_write(graph, "FOR VALID_TIME ALL MATCH (a:Fn {id: 'a'}), (c:Fn {id: 'c'}) "
                   "SET a.vf = date('2011-01-01'), c.vf = date('2010-01-01')");
  EXPECT_EQ(endpoint_invalid("2010-06-01"), 3u);
}

// The graph's default in force for statements that name no instant.
void set_default(DirGraph& graph, dir_graph::ValidTimeDefault::Kind kind, const char* day = nullptr) {
  dir_graph::ValidTimeDefault configured;
  configured.kind = kind;
  if (day != nullptr) configured.date = *datatypes::parse_date_dashed(day);
  dir_graph::set_graph_active_valid_time_default(graph, configured);
}

DirGraph defaulted_graph(const char* day) {
  DirGraph graph = calls_graph();
  set_default(graph, dir_graph::ValidTimeDefault::Kind::Date, day);
  return graph;
}

std::string failure_of(const DirGraph& graph, const std::string& text) {
  auto result = execute_read(graph, text, ExecuteOptions{});
  return result ? "<ran>" : result.error().message();
}

// An undated statement on a graph whose default is 2010-06-01 (c not started, one call hidden with it) against
// the same statement with the context written out: the same rows, and the record of where the context came from.
struct UndatedCase {
  std::string label;
  std::string undated;
  std::string written_out;
  std::string source;
  std::string instant;
  std::string route;
  // What the statement reaches, for a context with an instant: the functions alone, or their calls too.
  bool reaches_calls = false;
};

void PrintTo(const UndatedCase& c, std::ostream* out) { *out << c.label; }

const std::vector<UndatedCase> kUndated = {
    {"a read hides what the default hides", "MATCH (n:Fn) RETURN n.id",
     "FOR VALID_TIME AS OF date('2010-06-01') MATCH (n:Fn) RETURN n.id", "default", "2010-06-01", "guarded",
     false},
    {"an expansion hides the call with its end", "MATCH (a:Fn)-[:CALLS]->(b) RETURN a.id, b.id",
     "FOR VALID_TIME AS OF date('2010-06-01') MATCH (a:Fn)-[:CALLS]->(b) RETURN a.id, b.id", "default",
     "2010-06-01", "guarded", true},
    {"a fused type count", "MATCH (n:Fn) RETURN count(n)",
     "FOR VALID_TIME AS OF date('2010-06-01') MATCH (n:Fn) RETURN count(n)", "default", "2010-06-01", "guarded",
     false},
    {"a relationship count", "MATCH ()-[r:CALLS]->() RETURN count(r)",
     "FOR VALID_TIME AS OF date('2010-06-01') MATCH ()-[r:CALLS]->() RETURN count(r)", "default", "2010-06-01",
     "guarded", true},
    {"a metadata procedure keeps the default", "MATCH (n:Fn) CALL db.labels() YIELD label RETURN n.id, label",
     "FOR VALID_TIME AS OF date('2010-06-01') MATCH (n:Fn) CALL db.labels() YIELD label RETURN n.id, label",
     "default", "2010-06-01", "guarded", false},
    {"valid_at() reads every version", "MATCH (n:Fn) WHERE valid_at(n, date('2014-01-01')) RETURN n.id",
     "FOR VALID_TIME ALL MATCH (n:Fn) WHERE valid_at(n, date('2014-01-01')) RETURN n.id", "skipped:valid_at", "all",
     "plain", false},
    {"valid_during() reads every version",
     "MATCH (n:Fn) WHERE VALID_DURING(n, date('2009-01-01'), date('2010-06-01')) RETURN n.id",
     "FOR VALID_TIME ALL MATCH (n:Fn) WHERE VALID_DURING(n, date('2009-01-01'), date('2010-06-01')) RETURN n.id",
     "skipped:valid_at", "all", "plain", false},
    {"a procedure that is not valid-time aware reads every version",
     "CALL orphan_node({type: 'Fn'}) YIELD node RETURN node.id",
     "FOR VALID_TIME ALL CALL orphan_node({type: 'Fn'}) YIELD node RETURN node.id", "skipped:procedure", "all",
     "plain", false},
    {"valid_at() outranks the procedure",
     "CALL orphan_node({type: 'Fn'}) YIELD node WHERE valid_at(node, date('2014-01-01')) RETURN node.id",
     "FOR VALID_TIME ALL CALL orphan_node({type: 'Fn'}) YIELD node WHERE valid_at(node, date('2014-01-01')) "
     "RETURN node.id",
     "skipped:valid_at", "all", "plain", false},
    {"a counting function runs when the default is skipped",
     "MATCH (n:Fn) WHERE valid_at(n, date('2010-06-01')) RETURN n.id, degree(n)",
     "FOR VALID_TIME ALL MATCH (n:Fn) WHERE valid_at(n, date('2010-06-01')) RETURN n.id, degree(n)",
     "skipped:valid_at", "all", "plain", false},
};

class UndatedStatements : public ::testing::TestWithParam<UndatedCase> {};

TEST_P(UndatedStatements, ReadAsTheWrittenOutContext) {
  const DirGraph graph = defaulted_graph("2010-06-01");
  const UndatedCase& c = GetParam();
  const auto undated = rows_of(graph, c.undated, false);
  EXPECT_EQ(undated, rows_of(graph, c.written_out, false));
  EXPECT_EQ(undated.size() == 1 && undated[0].starts_with("<error"), false) << undated[0];
  const auto got = diagnostics_of(graph, c.undated);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->source, c.source);
  EXPECT_EQ(got->instant, c.instant);
  EXPECT_EQ(got->route, c.route);
  if (c.instant == "all") {
    EXPECT_TRUE(got->targets.empty());
    EXPECT_EQ(got->endpoint_invalid, std::nullopt);
  } else if (c.reaches_calls) {
    EXPECT_EQ(got->targets, kTargets);
    EXPECT_EQ(got->hidden, (std::vector<std::pair<std::string, std::uint64_t>>{{"(:Fn)", 1}, {"[:CALLS]", 1}}));
    EXPECT_EQ(got->endpoint_invalid, 2u);
  } else {
    EXPECT_EQ(got->targets, (std::vector<std::string>{"(:Fn)"}));
    EXPECT_EQ(got->hidden, (std::vector<std::pair<std::string, std::uint64_t>>{{"(:Fn)", 1}}));
    EXPECT_EQ(got->endpoint_invalid, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Statements, UndatedStatements, ::testing::ValuesIn(kUndated),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

TEST(UndatedStatementsDefault, AReadHidesRowsThatEveryVersionShows) {
  const DirGraph graph = defaulted_graph("2010-06-01");
  EXPECT_NE(rows_of(graph, "MATCH (n:Fn) RETURN n.id", false),
            rows_of(graph, "FOR VALID_TIME ALL MATCH (n:Fn) RETURN n.id", false));
}

// The refusals a context with an instant records when it is planned and raises when the statement runs.
struct RefusalCase {
  std::string label;
  std::string statement;
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

const std::vector<RefusalCase> kRefusals = {
    {"a counting function under the default", "MATCH (n:Fn) RETURN n.id, degree(n)",
     "degree() counts or walks a node's relationships outside the pattern matcher, so it cannot run under the "
     "default valid-time context (valid today); count relationships with COUNT { (n)--() }, which respects the "
     "context, or prefix the statement with FOR VALID_TIME ALL to count every version"},
    {"a counting function as written under an instant",
     "FOR VALID_TIME AS OF date('2010-06-01') MATCH (n:Fn) RETURN Degree(n)",
     "Degree() counts or walks a node's relationships outside the pattern matcher, so it is not available under a "
     "valid-time context; count relationships with COUNT { (n)--() }, or bind MATCH p = shortestPath(...) and "
     "read length(p)"},
    {"the first counting function met", "MATCH (n:Fn) RETURN outdegree(n), indegree(n)",
     "outdegree() counts or walks a node's relationships outside the pattern matcher, so it cannot run under the "
     "default valid-time context (valid today); count relationships with COUNT { (n)--() }, which respects the "
     "context, or prefix the statement with FOR VALID_TIME ALL to count every version"},
    {"a procedure that is not valid-time aware under an instant",
     "FOR VALID_TIME AS OF date('2010-06-01') CALL orphan_node({type: 'Fn'}) YIELD node RETURN node.id",
     "procedure orphan_node enumerates graph elements and is not valid-time aware, so it cannot run under FOR "
     "VALID_TIME AS OF; metadata procedures such as db.labels and db.temporal.declarations can, and so can the "
     "graph algorithms (pagerank, louvain, connected_components, …) and the embedding queries"},
};

class UndatedRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UndatedRefusals, FailWithTheirText) {
  EXPECT_EQ(failure_of(defaulted_graph("2010-06-01"), GetParam().statement),
            "Cypher execution error: " + GetParam().message);
}

// A refusal names the call from what the parse recorded, so a statement the engine's parse cache serves (the
// second graph misses the plan cache, the text hits the parse cache) is refused with the same text, and the
// text is cut into tokens once: the parse is the only reader of a statement's tokens.
TEST_P(UndatedRefusals, KeepTheirTextWhenTheParseIsServedFromTheCache) {
  const DirGraph first = defaulted_graph("2010-06-01");
  const DirGraph second = defaulted_graph("2010-06-01");
  engine::Engine engine;
  for (const DirGraph* graph : {&first, &second}) {
    const auto result = engine.query(*graph, GetParam().statement, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Cypher execution error: " + GetParam().message);
  }
  EXPECT_EQ(engine.resources().plan_caches->planned(), 2u);
  EXPECT_EQ(engine.resources().parse_cache->parses(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statements, UndatedRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

TEST(UndatedStatementsDefault, ACountingFunctionRunsUnderEveryVersion) {
  const DirGraph graph = defaulted_graph("2010-06-01");
  EXPECT_EQ(failure_of(graph, "FOR VALID_TIME ALL MATCH (n:Fn) RETURN degree(n)"), "<ran>");
  // On a graph without declarations no default is installed, so nothing is refused.
  DirGraph plain = DirGraph::new_empty();
  run_write(plain, "CREATE (:Fn {id: 'a'})");
  EXPECT_EQ(failure_of(plain, "MATCH (n:Fn) RETURN degree(n)"), "<ran>");
}

// A write sees every version and says why; its rows are not filtered by the default.
TEST(UndatedStatementsDefault, AWriteSkipsTheDefaultAndChangesHiddenRows) {
  DirGraph graph = defaulted_graph("2010-06-01");
  for (const char* text : {"MATCH (n:Fn) SET n.seen = true",
                           "MATCH (n:Fn) WHERE valid_at(n, date('2010-06-01')) SET n.valid_then = true"}) {
    auto done = write::execute_mut(graph, text, ExecuteOptions{}, std::nullopt);
    ASSERT_TRUE(done) << done.error().message();
    ASSERT_TRUE(done->temporal) << text;
    EXPECT_EQ(done->temporal->source, "skipped:write") << text;
    EXPECT_EQ(done->temporal->instant, "all") << text;
    EXPECT_EQ(done->temporal->route, "plain") << text;
  }
  EXPECT_EQ(rows_of(graph, "FOR VALID_TIME ALL MATCH (n:Fn) WHERE n.seen RETURN count(n)", false),
            (std::vector<std::string>{"Int64(4)"}));
  EXPECT_EQ(rows_of(graph, "FOR VALID_TIME ALL MATCH (n:Fn) WHERE n.valid_then RETURN n.id", false),
            (std::vector<std::string>{"String(\"a\")", "String(\"b\")", "String(\"d\")"}));
}

TEST(UndatedStatementsDefault, ADefaultOfAllReadsEveryVersion) {
  DirGraph graph = calls_graph();
  set_default(graph, dir_graph::ValidTimeDefault::Kind::All);
  EXPECT_EQ(rows_of(graph, "MATCH (n:Fn) RETURN n.id", false),
            rows_of(graph, "FOR VALID_TIME ALL MATCH (n:Fn) RETURN n.id", false));
  EXPECT_EQ(failure_of(graph, "MATCH (n:Fn) RETURN degree(n)"), "<ran>");
  EXPECT_EQ(diagnostics_of(graph, "MATCH (n:Fn) RETURN n.id"),
            (TemporalDiagnostics{
                "VALID_TIME", "default", "all", {}, {}, std::nullopt, "plain", false, graph_generation(graph)}));
}

TEST(UndatedStatementsDefault, ADefaultHidingNothingRunsPlain) {
  const DirGraph graph = defaulted_graph("2012-06-01");
  EXPECT_EQ(rows_of(graph, "MATCH (a:Fn)-[:CALLS]->(b) RETURN a.id, b.id", false),
            rows_of(graph, "FOR VALID_TIME ALL MATCH (a:Fn)-[:CALLS]->(b) RETURN a.id, b.id", false));
  const auto got = diagnostics_of(graph, "MATCH (n:Fn) RETURN n.id");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->source, "default");
  EXPECT_EQ(got->route, "plain");
}

bool explains(const DirGraph& graph, const std::string& text, const std::string& line) {
  const auto rows = rows_of(graph, "EXPLAIN " + text, true);
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(line) != std::string::npos; });
}

TEST(UndatedStatementsDefault, ExplainShowsTheDefaultOrWhyItWasSkipped) {
  const DirGraph graph = defaulted_graph("2010-06-01");
  EXPECT_TRUE(explains(graph, "MATCH (n:Fn) RETURN n.id",
                       "ValidTimeContext axis=VALID_TIME targets=(:Fn [vf, vt] half_open) instant: per execution "
                       "(default: 2010-06-01)"));
  EXPECT_TRUE(explains(graph, "CREATE (:Fn {id: 'e'})",
                       "ValidTimeContext axis=VALID_TIME targets=none instant: all (default skipped: write)"));
  EXPECT_TRUE(explains(graph, "MATCH (n:Fn) WHERE valid_at(n, date('2010-06-01')) RETURN n.id",
                       "ValidTimeContext axis=VALID_TIME targets=none instant: all (default skipped: valid_at)"));
}

std::string utc_today() {
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return datatypes::format_iso_date(datatypes::Date{static_cast<std::int32_t>(days.time_since_epoch().count())});
}

// The built-in default is today: a and b have ended (2020, 2013), so both are hidden whatever day this runs.
TEST(UndatedStatementsDefault, TheBuiltInDefaultIsToday) {
  const DirGraph graph = calls_graph();
  const std::string before = utc_today();
  const auto got = diagnostics_of(graph, "MATCH (n:Fn) RETURN n.id");
  const std::string after = utc_today();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->source, "default");
  EXPECT_TRUE(got->instant == before || got->instant == after) << got->instant;
  EXPECT_EQ(got->hidden, (std::vector<std::pair<std::string, std::uint64_t>>{{"(:Fn)", 2}}));
  EXPECT_EQ(rows_of(graph, "MATCH (n:Fn) RETURN n.id", false),
            (std::vector<std::string>{"String(\"c\")", "String(\"d\")"}));
  EXPECT_EQ(rows_of(graph, "MATCH (n:Fn) RETURN n.id", false),
            rows_of(graph, "FOR VALID_TIME AS OF date() MATCH (n:Fn) RETURN n.id", false));
}

}  // namespace diagnostics_cases
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
