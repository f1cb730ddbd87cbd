/*
 * Exercises the engine as the owner of its parse, plan and regex caches and its query pool. Tests
 * run Cypher statements against a fixture graph, then read the counters in resources() to learn
 * whether work was repeated or served from a cache, which the answers alone would not show. Using
 * two engines side by side shows that nothing leaks between them. The remaining tests cover
 * parameter checks on cached statements, the refusal of writes in a read query, and the
 * recognition of a graph file by its first bytes.
 */
#include "graph/engine/engine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "../languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/expression/regex_cache.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/parallel/query_pool.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::engine {
namespace {

using languages::cypher::statement::testing::shared_code_graph;

TEST(Engine, EachEngineKeepsItsOwnCaches) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  // The reference points into the graph behind graph_handle, so the handle stays in a named
  // variable for the whole test.
  const dir_graph::DirGraph& graph = *graph_handle;
  Engine first;
  Engine second;
  const std::string text = "MATCH (f:Function) RETURN count(f) AS n";
  for (int run = 0; run < 3; ++run) {
    const auto result = first.query(graph, text, {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->rows.size(), 1u);
  }
  // Three runs, one plan and one parse: a statement without parameters is stored the first time it
  // is seen. Parameterised statements, tested further down, need a second sighting.
  EXPECT_EQ(first.resources().plan_caches->planned(), 1u);
  EXPECT_EQ(first.resources().parse_cache->parses(), 1u);
  EXPECT_EQ(second.resources().plan_caches->planned(), 0u);
  EXPECT_EQ(second.resources().parse_cache->size(), 0u);
  ASSERT_TRUE(second.query(graph, text, {}).has_value());
  EXPECT_EQ(second.resources().plan_caches->planned(), 1u);
  // Checked again after the second engine has planned the same text, so a counter shared by both
  // would show as 2.
  EXPECT_EQ(first.resources().plan_caches->planned(), 1u);
}

TEST(Engine, AQueryRunsOnItsOwnEnginesPoolWhateverTheOptionsHeld) {
  Engine engine(2);
  Engine other(3);
  QueryOptions options;
  // Deliberately hands over the wrong engine's resources. The query has to replace them with its
  // own, or the plan would be counted on the other engine.
  options.engine = other.resources();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const dir_graph::DirGraph& graph = *graph_handle;
  ASSERT_TRUE(engine.query(graph, "MATCH (c:Class) RETURN c.name AS name", options).has_value());
  EXPECT_EQ(engine.resources().plan_caches->planned(), 1u);
  EXPECT_EQ(other.resources().plan_caches->planned(), 0u);
  // The widths 2 and 3 differ so that the pools can be told apart by this number.
  EXPECT_EQ(engine.resources().query_pool->width(), std::optional<std::size_t>(2));
}

// The count a statement of one Int64 cell answers, or the error's text.
std::string count_or_error(Engine& engine, const dir_graph::DirGraph& graph, const std::string& text,
                           const param::QueryParams& params) {
  QueryOptions options;
  // Only a pointer is stored, so the caller's parameters have to outlive the query call.
  options.params = &params;
  const auto result = engine.query(graph, text, options);
  // Errors come back as text with a prefix, so a test can compare a count or a failure through one
  // string.
  if (!result) return "error: " + result.error().message();
  // A distinct text for each unexpected shape keeps a malformed result from passing as a count,
  // and stops the cell access below from going out of range.
  if (result->rows.size() != 1 || result->rows[0].size() != 1) return "not one cell";
  return result->rows[0][0].is(datatypes::ValueKind::Int64) ? std::to_string(result->rows[0][0].as_int64())
                                                             : "not a count";
}

// Whether a parameterised statement is kept in the plan cache is the engine's to decide, not the thread's: a
// statement seen once on one thread is admitted on its second sighting on another, and served from the cache
// on a third.
TEST(Engine, AParameterisedPlanIsAdmittedAndServedWhicheverThreadRunsTheStatement) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const dir_graph::DirGraph& graph = *graph_handle;
  Engine engine;
  const std::string text = "MATCH (f:Function) WHERE f.name = $name RETURN count(f) AS n";
  const param::QueryParams params{{"name", datatypes::Value::string("helper")}};
  std::vector<std::string> answers;
  for (int run = 0; run < 3; ++run) {
    // Joining at once makes the runs strictly sequential, so the sightings have a fixed order and
    // answers needs no lock. Each run gets a fresh thread, so thread-local state cannot carry over
    // from one to the next.
    std::thread([&] { answers.push_back(count_or_error(engine, graph, text, params)); }).join();
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"1", "1", "1"}));
  // Planned on the first sighting (not admitted) and the second (admitted and stored); the third was a hit.
  EXPECT_EQ(engine.resources().plan_caches->planned(), 2u);
  // A fourth run, now on the test's own thread, is a hit as well, so the plan count stays at 2.
  EXPECT_EQ(count_or_error(engine, graph, text, params), "1");
  EXPECT_EQ(engine.resources().plan_caches->planned(), 2u);
  // Parsing is cached from the first sighting, unlike the parameterised plan, so four runs share
  // one parse.
  EXPECT_EQ(engine.resources().parse_cache->parses(), 1u);
}

// The expected text is in the form count_or_error returns, either a count or "error: " and the
// message.
struct MissingParameterCase {
  std::string name;
  param::QueryParams params;
  std::string expected;
};

void PrintTo(const MissingParameterCase& c, std::ostream* os) { *os << c.name; }

class EngineParameters : public ::testing::TestWithParam<MissingParameterCase> {};

// The parameter names come from the parse, so a statement served from the parse cache (or, with equal values,
// from the plan cache) is checked for missing parameters exactly as a statement parsed afresh.
TEST_P(EngineParameters, AParsedStatementIsCheckedForMissingParametersOnEveryRun) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const dir_graph::DirGraph& graph = *graph_handle;
  Engine engine;
  // $zeta stands before $alpha in the text. With both missing the error names alpha, so the choice
  // follows byte order and not the order of appearance.
  const std::string text = "MATCH (f:Function) WHERE f.name = $zeta OR f.name = $alpha RETURN count(f) AS n";
  const param::QueryParams both{{"zeta", datatypes::Value::string("main")},
                                {"alpha", datatypes::Value::string("util")}};
  // Three complete runs bring the statement past admission to the plan cache, so the incomplete
  // runs that follow meet filled caches. The count is 2 because main and util each match one
  // function.
  for (int run = 0; run < 3; ++run) ASSERT_EQ(count_or_error(engine, graph, text, both), "2");
  // Run twice, so that a failed check on the first run cannot let the second one through.
  for (int run = 0; run < 2; ++run) EXPECT_EQ(count_or_error(engine, graph, text, GetParam().params), GetParam().expected);
  EXPECT_EQ(engine.resources().parse_cache->parses(), 1u);
  // A refused run must leave the cached statement usable, so the complete parameters still answer
  // 2.
  ASSERT_EQ(count_or_error(engine, graph, text, both), "2");
}

// A parameter counts as present by its exact name: "zet" does not serve for "zeta". A null value
// is still a value, so the last case runs; comparing with null matches nothing, and helper alone
// gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineParameters,
    ::testing::Values(
        MissingParameterCase{"none", {}, "error: Cypher execution error: Missing parameter: $alpha"},
        MissingParameterCase{"first_in_byte_order_missing",
                             {{"zeta", datatypes::Value::string("main")}},
                             "error: Cypher execution error: Missing parameter: $alpha"},
        MissingParameterCase{"last_in_byte_order_missing",
                             {{"alpha", datatypes::Value::string("main")}},
                             "error: Cypher execution error: Missing parameter: $zeta"},
        MissingParameterCase{"other_names_do_not_stand_in",
                             {{"alpha", datatypes::Value::string("main")}, {"zet", datatypes::Value::string("util")}},
                             "error: Cypher execution error: Missing parameter: $zeta"},
        MissingParameterCase{"other_values",
                             {{"zeta", datatypes::Value::string("helper")}, {"alpha", datatypes::Value::null()}},
                             "1"}),
    tessel::test_support::CaseName{});

// Regular expressions compile once per engine, through either road a statement has to them, and each engine
// keeps its own.
TEST(Engine, EachEngineCompilesAPatternOnceForAllItsRows) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const dir_graph::DirGraph& graph = *graph_handle;
  Engine first;
  Engine second;
  const param::QueryParams none;
  // The operator has to match the whole name, hence the trailing ".*", while the function accepts
  // a match at the start alone. Both select helper and util, so the same count of 2 is expected
  // from either road.
  for (const std::string text : {"MATCH (f:Function) WHERE f.name =~ '(he|ut).*' RETURN count(f) AS n",
                                 "MATCH (f:Function) WHERE text_match_regex(f.name, '^(he|ut)') RETURN count(f) AS n"}) {
    for (int run = 0; run < 2; ++run) EXPECT_EQ(count_or_error(first, graph, text, none), "2") << text;
  }
  // Two texts (the function's search text differs from the operator's), each compiled once for 9 rows x 2 runs.
  EXPECT_EQ(first.resources().regex_cache->compilations(), 2u);
  EXPECT_EQ(first.resources().regex_cache->size(), 2u);
  EXPECT_EQ(second.resources().regex_cache->size(), 0u);
  // Gives the second engine a pattern of its own; its counter moves to 1 while the first engine's
  // stays at 2.
  EXPECT_EQ(count_or_error(second, graph, "MATCH (f:Function) WHERE f.name =~ 'p.*' RETURN count(f) AS n", none), "2");
  EXPECT_EQ(second.resources().regex_cache->compilations(), 1u);
  EXPECT_EQ(first.resources().regex_cache->compilations(), 2u);
}

TEST(Engine, AReadQueryRefusesAWriteWithTheEnginesText) {
  Engine engine;
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const dir_graph::DirGraph& graph = *graph_handle;
  const auto refused = engine.query(graph, "CREATE (n:Function {name: 'x'})", {});
  ASSERT_FALSE(refused.has_value());
  const auto* argument = refused.error().get_if<error::variant::Argument>();
  // get_if yields null when the error is of another kind, so this has to stop the test before the
  // text is read through the pointer.
  ASSERT_NE(argument, nullptr) << refused.error().message();
  EXPECT_EQ(argument->text, kReadWithMutationText);
}

// The head is three magic bytes followed by a version byte.
struct HeadCase {
  std::string name;
  std::array<std::uint8_t, 4> head;
  bool graph;
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class GraphFileHead : public ::testing::TestWithParam<HeadCase> {};

// The version byte has no say: 3, 5, 8 and 200 are all recognised. A file of an unsupported
// version is thus still known as a graph file, and judging the version is a separate step.
TEST_P(GraphFileHead, OnlyTheMagicDecides) {
  EXPECT_EQ(starts_like_graph_file(GetParam().head), GetParam().graph);
}

// The "other_magic" head differs from the current one in its third byte alone, so a check of just
// the first two letters would fail here.
INSTANTIATE_TEST_SUITE_P(Heads, GraphFileHead,
                         ::testing::Values(HeadCase{"current", {'R', 'G', 'F', 8}, true},
                                           HeadCase{"older_version", {'R', 'G', 'F', 5}, true},
                                           HeadCase{"retired_version", {'R', 'G', 'F', 3}, true},
                                           HeadCase{"future_version", {'R', 'G', 'F', 200}, true},
                                           HeadCase{"other_magic", {'R', 'G', 'X', 8}, false},
                                           HeadCase{"text", {'d', 'e', 'f', ' '}, false}),
                         tessel::test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::engine
