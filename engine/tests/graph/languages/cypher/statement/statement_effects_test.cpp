// What the statement drivers check before a run: whether the statement writes, loads CSV past its head (the
// parser refuses it anywhere but at a UNION part's head) or switches change capture. The binder finds them once in the parse and the plan carries them, fresh or served
// from the plan cache; a driver reading a plan that lost them would run a write as a read, or a LOAD CSV it
// cannot stream.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct EffectsCase {
  std::string label;
  std::string text;
  semantic::StatementEffects effects;
};

void PrintTo(const EffectsCase& c, std::ostream* out) { *out << c.text; }

std::string effects_text(const semantic::StatementEffects& effects) {
  return std::string(effects.writes ? "writes" : "reads") +
         (effects.loads_csv_past_the_head ? " +csv_past_head" : "") +
         (effects.switches_change_capture ? " +capture_switch" : "");
}

class StatementEffects : public ::testing::TestWithParam<EffectsCase> {};

TEST_P(StatementEffects, AreFoundInTheParseAndCarriedByEveryPlanOfIt) {
  const EffectsCase& c = GetParam();
  const auto parsed = parse_statement(c.text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ(effects_text(semantic::bind_statement(*parsed).effects), effects_text(c.effects));

  const dir_graph::SharedGraph graph_handle = shared_code_graph();

  const DirGraph& graph = *graph_handle;
  ParseCache parses;
  planner::PlanCaches plans;
  planner::StatementOptions options;
  options.parse_cache = &parses;
  options.plan_caches = &plans;
  // The second run is served from the caches (but for a statement that CALLs a writing procedure).
  for (int run = 0; run < 2; ++run) {
    auto planned = planner::plan_query_cached(graph, c.text, options, false);
    ASSERT_TRUE(planned.has_value()) << planned.error().message();
    EXPECT_EQ(effects_text(planned->plan->effects), effects_text(c.effects)) << "run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementEffects,
    ::testing::Values(
        EffectsCase{"a read", "MATCH (n:Function) RETURN n.name AS name", {false, false, false}},
        EffectsCase{"a fused read", "MATCH (n:Function) RETURN count(*) AS n", {false, false, false}},
        EffectsCase{"a write clause", "MATCH (n:Function {name: 'main'}) SET n.seen = true", {true, false, false}},
        EffectsCase{"a writing procedure in a CALL body",
                    "CALL { CALL db.node_text_index.build({type: 'Class', text_column: 'name'}) YIELD indexed "
                    "RETURN indexed } RETURN indexed",
                    {true, false, false}},
        EffectsCase{"a write in a UNION part",
                    "MATCH (n:Class) RETURN n.name AS name UNION CREATE (c:Class {name: 'New'}) RETURN c.name AS name",
                    {true, false, false}},
        EffectsCase{"a writing procedure", "CALL db.node_text_index.build({type: 'Class', text_column: 'name'}) "
                                           "YIELD indexed RETURN indexed",
                    {true, false, false}},
        EffectsCase{"LOAD CSV at the head", "LOAD CSV WITH HEADERS FROM 'in.csv' AS row RETURN row.name AS name",
                    {false, false, false}},
        EffectsCase{"LOAD CSV heading a UNION part",
                    "RETURN 1 AS x UNION LOAD CSV FROM 'in.csv' AS row RETURN 2 AS x", {false, true, false}},
        EffectsCase{"a capture switch", "CALL db.cdc.enable()", {true, false, true}},
        EffectsCase{"a capture switch in a CALL body",
                    "MATCH (n) CALL { CALL db.cdc.disable() YIELD enabled RETURN enabled } RETURN n",
                    {true, false, true}},
        EffectsCase{"a capture switch in a UNION part",
                    "RETURN 1 AS x UNION CALL db.cdc.enable() YIELD enabled RETURN enabled AS x",
                    {true, false, true}}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
