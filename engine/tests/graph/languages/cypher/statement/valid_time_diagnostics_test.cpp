#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

// The valid-time record a statement reports with its result: where its context came from, the instant, the
// declared targets, the rows each hid and the relationships hidden only by an end node, and whether the rows
// were filtered at all. An instant at which nothing is hidden runs the statement unfiltered ("plain").
namespace tessel::graph::languages::cypher::statement::testing {
namespace {
namespace diagnostics_cases {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using pattern::TemporalDiagnostics;

void run_write(DirGraph& graph, const std::string& text) {
  const auto done = write::execute_mut(graph, text, ExecuteOptions{}, std::nullopt);
  if (!done) throw std::runtime_error(done.error().message());
}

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
  graph.catalog.valid_time_registry.nodes["Fn"] = config;
  graph.catalog.valid_time_registry.relationships["CALLS"] = {config};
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

const std::vector<DiagnosticsCase> kCases = {
    {"no context", "MATCH (n:Fn) RETURN n.id", std::nullopt},
    {"every version", "FOR VALID_TIME ALL MATCH (n:Fn) RETURN n.id",
     TemporalDiagnostics{"VALID_TIME", "all", "all", {}, {}, std::nullopt, "plain", false, 0}},
    // Only d is valid: the d->c call is hidden by c, the open a->b call by both its ends, counted once.
    {"before every interval", "FOR VALID_TIME AS OF date('2009-06-01') MATCH (n:Fn) RETURN n.id",
     guarded("2009-06-01", 3, 3, 2)},
    {"c not started", "FOR VALID_TIME AS OF date('2010-06-01') MATCH (n:Fn) RETURN n.id",
     guarded("2010-06-01", 1, 1, 2)},
    {"b ended, its calls valid", "FOR VALID_TIME AS OF date('2014-01-01') MATCH (n:Fn) RETURN n.id",
     guarded("2014-01-01", 1, 0, 3)},
    {"a date-time instant", "FOR VALID_TIME AS OF datetime('2010-06-01T12:30:00') MATCH (n:Fn) RETURN n.id",
     guarded("2010-06-01T12:30:00", 1, 1, 2)},
    {"the axis in lower case", "FOR valid_time AS OF date('2010-06-01') MATCH (n:Fn) RETURN n.id",
     guarded("2010-06-01", 1, 1, 2)},
    {"nothing hidden", "FOR VALID_TIME AS OF date('2012-06-01') MATCH (n:Fn) RETURN n.id",
     TemporalDiagnostics{"VALID_TIME", "explicit", "2012-06-01", kTargets, {{"(:Fn)", 0}, {"[:CALLS]", 0}}, 0,
                         "plain", false, 0}},
};

class ValidTimeDiagnostics : public ::testing::TestWithParam<DiagnosticsCase> {};

TEST_P(ValidTimeDiagnostics, ReportsTheContextWithTheResult) {
  const DirGraph graph = calls_graph();
  std::optional<TemporalDiagnostics> want = GetParam().want;
  if (want) want->session_version = graph.session.generation;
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
  const std::uint64_t before = graph.session.generation;
  auto done = write::execute_mut(graph, "FOR VALID_TIME ALL CREATE (:Fn {id: 'e'})", ExecuteOptions{}, std::nullopt);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->temporal, (TemporalDiagnostics{"VALID_TIME", "all", "all", {}, {}, std::nullopt, "plain", false, before}));
  EXPECT_GT(graph.session.generation, before);
}

// Every declaration is a target, node labels first, each kind by name; a label without nodes hides nothing, and
// a relationship type declared for a source type is named with it.
TEST(ValidTimeDiagnosticsRoute, TargetsFollowTheDeclarationsInTargetOrder) {
  DirGraph graph = calls_graph();
  const TemporalConfig config{"vf", "vt", ValidityConvention::HalfOpen, std::string("Fn"), std::nullopt};
  graph.catalog.valid_time_registry.relationships["CALLS"] = {config};
  graph.catalog.valid_time_registry.nodes["Aaa"] = graph.catalog.valid_time_registry.nodes["Fn"];
  const auto got = diagnostics_of(graph, "FOR VALID_TIME AS OF date('2010-06-01') MATCH (n:Fn) RETURN n.id");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->targets, (std::vector<std::string>{"(:Aaa)", "(:Fn)", "[:CALLS from :Fn]"}));
  EXPECT_EQ(got->hidden, (std::vector<std::pair<std::string, std::uint64_t>>{
                             {"(:Aaa)", 0}, {"(:Fn)", 1}, {"[:CALLS from :Fn]", 1}}));
  EXPECT_EQ(got->endpoint_invalid, 2u);
}

}  // namespace diagnostics_cases
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
