#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/engine/engine.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "support/cypher_write.hpp"
#include "support/valid_time_declarations.hpp"

// One statement text run through an engine, which keeps plans, with `FOR VALID_TIME AS OF $t` given a date
// (the whole day) and date-times (instants) of that day, as values and as text, in turns: each run must give
// the rows of its own instant, never those of a plan made for another kind of instant.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using tessel::testing::declare_node_valid_time;

// Half-open intervals around 2024-03-01: `noon_start` starts at its noon, `day_start` on the day, `noon_end`
// ends at its noon.
DirGraph bounded_graph() {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_write(graph,
                             "CREATE (:Fn {id: 'noon_start', vf: localdatetime('2024-03-01T12:00:00')}),"
                             " (:Fn {id: 'day_start', vf: date('2024-03-01')}),"
                             " (:Fn {id: 'noon_end', vt: localdatetime('2024-03-01T12:00:00')}),"
                             " (:Fn {id: 'open'})");
  declare_node_valid_time(graph, "Fn",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  return graph;
}

Value value_of(const DirGraph& graph, const std::string& expression) {
  const auto result = execute_read(graph, "RETURN " + expression + " AS v", ExecuteOptions{});
  if (!result || result->rows.empty()) throw std::runtime_error("no value for " + expression);
  return result->rows.front().front();
}

struct ParameterInstantCase {
  std::string instant;  // an expression for $t
  std::vector<std::string> ids;
};

TEST(ValidTimeParameterKinds, EachKindOfInstantKeepsItsOwnRowsThroughTheEnginesPlans) {
  const DirGraph graph = bounded_graph();
  const std::vector<ParameterInstantCase> cases = {
      {"date('2024-03-01')", {"day_start", "noon_end", "noon_start", "open"}},
      {"localdatetime('2024-03-01T06:00:00')", {"day_start", "noon_end", "open"}},
      {"'2024-03-01'", {"day_start", "noon_end", "noon_start", "open"}},
      {"'2024-03-01T18:00:00'", {"day_start", "noon_start", "open"}},
      {"datetime('2024-03-01T06:00:00Z')", {"day_start", "noon_end", "open"}},
  };
  engine::Engine engine;
  const std::string text = "FOR VALID_TIME AS OF $t MATCH (n:Fn) RETURN n.id AS id ORDER BY id";
  // Three rounds: a parameterised plan is kept the second time its key is met and served from the third,
  // so the last round reads kept plans between runs of other kinds.
  for (int round = 0; round < 3; ++round) {
    for (const ParameterInstantCase& c : cases) {
      const param::QueryParams params{{"t", value_of(graph, c.instant)}};
      engine::QueryOptions options;
      options.params = &params;
      const auto result = engine.query(graph, text, options);
      ASSERT_TRUE(result.has_value()) << c.instant << ": " << result.error().message();
      std::vector<std::string> want;
      for (const std::string& id : c.ids) want.push_back(S(id));
      EXPECT_EQ(shown_rows(*result), want) << c.instant << " in round " << round;
    }
  }
  // The date and the text instants were served from kept plans in the last round; date-time values are kept
  // nowhere, so their two statements were planned in every round.
  EXPECT_EQ(engine.resources().plan_caches->planned(), 2 * cases.size() + 2);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
