#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/planner/pass_driver.hpp"

// The clause pipeline's choices around a step (the WHERE a MATCH takes, an UNWIND's row cap, the names a WITH
// carries and where they are dropped, the names a WITH DISTINCT keeps for its WHERE) are made for the steps
// before they run and stay on them: once the passes have rewritten the steps, in the statement and in every body
// and arm they planned, and for a body or an arm that runs as written.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// The choices of the steps that have any, as "position:choice ...;", a body's or an arm's within braces.
std::string decisions_of(const std::vector<PlanStep>& steps) {
  std::string out;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const PipelineDecisions& d = steps[i].pipeline();
    std::string s;
    if (d.takes_next_where) s += " where";
    if (d.unwind_row_cap) s += " cap=" + std::to_string(*d.unwind_row_cap);
    if (!d.carried_names.empty()) s += " carries=" + joined(d.carried_names);
    if (!d.dropped_names.empty()) s += " drops=" + joined(d.dropped_names);
    if (!d.distinct_filter_names.empty()) s += " filters-before-distinct=" + joined(d.distinct_filter_names);
    const PlannedBodies* bodies = steps[i].planned_bodies.get();
    const auto body_text = [&](std::size_t index) {
      const std::vector<PlanStep>* body = planned_body(bodies, index);
      return body != nullptr ? " {" + decisions_of(*body) + "}" : std::string(" unplanned");
    };
    if (steps[i].kept_call_subquery()) s += body_text(0);
    std::size_t index = 0;
    for (const UnionClause* arm = steps[i].as<UnionClause>(); arm != nullptr; arm = next_set_operation(*arm))
      s += body_text(index++);
    if (!s.empty()) out += std::to_string(i) + ":" + s.substr(1) + ";";
  }
  return out;
}

std::set<std::string> every_pass() {
  std::set<std::string> names;
  for (std::string_view name : planner::optimizer_pass_names()) names.emplace(name);
  return names;
}

enum class Passes : bool { Off, On };

struct Case {
  std::string text;
  Passes passes;
  std::string decisions;
};

// Planned without the fusions (and with every pass off where the table says), so that the steps stay clauses.
const std::vector<Case> kCases = {
    {"MATCH (f:Function) WHERE f.lines > 4 RETURN f.name AS n", Passes::Off, "0:where;"},
    // Two patterns, a path assignment: the WHERE runs by itself.
    {"MATCH (f:Function), (c:Class) WHERE f.lines > 4 RETURN f.name AS n", Passes::Off, ""},
    {"MATCH p = (f:Function) WHERE f.lines > 4 RETURN f.name AS n", Passes::Off, ""},
    {"UNWIND range(1, 100) AS x WITH x AS y SKIP 2 LIMIT 3 RETURN y", Passes::Off, "0:cap=5;"},
    {"UNWIND range(1, 100) AS x LIMIT 4 RETURN x", Passes::Off, "0:cap=4;"},
    // A projection that is not one-to-one, a count not written as a literal: the list is unwound whole.
    {"UNWIND range(1, 100) AS x WITH DISTINCT x AS y LIMIT 3 RETURN y", Passes::Off, ""},
    {"UNWIND range(1, 100) AS x LIMIT 1 + 2 RETURN x", Passes::Off, ""},
    {"MATCH (f:Function) WITH f.name AS name ORDER BY f.lines LIMIT 2 RETURN name", Passes::Off,
     "1:carries=f;3:drops=f;"},
    {"MATCH (f:Function) WITH f.name AS name WHERE f.lines > 4 RETURN name", Passes::Off, "1:carries=f drops=f;"},
    {"MATCH (f:Function) WITH count(f) AS n ORDER BY n RETURN n", Passes::Off, ""},
    {"MATCH (f:Function) WITH DISTINCT f.name AS name WHERE f.lines > 4 RETURN name", Passes::Off,
     "1:filters-before-distinct=f;"},
    {"MATCH (f:Function) WITH DISTINCT f.name AS name WHERE name <> 'main' RETURN name", Passes::Off, ""},
    // The passes' steps are decided: here the WITH that stood between the MATCH and its WHERE is gone.
    {"MATCH (f:Function) WITH f WHERE f.lines > 4 RETURN f.name AS n", Passes::On, "0:where;"},
    {"CALL { MATCH (f:Function) WITH f WHERE f.lines > 20 RETURN f.name AS n } RETURN n", Passes::On,
     "0:{0:where;};"},
    {"MATCH (f:Function) WITH f WHERE f.lines > 20 RETURN f.name AS n UNION "
     "MATCH (g:Function) WITH g WHERE g.lines < 2 RETURN g.name AS n",
     Passes::On, "0:where;3:{0:where;};"},
};

TEST(PipelineDecisions, ThePlannerDecidesThePipelineAroundEachStep) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::set<std::string> skipped = c.passes == Passes::Off ? every_pass() : std::set<std::string>{};
    const Plan plan = plan_of(graph, c.text, true, skipped);
    EXPECT_EQ(decisions_of(plan.steps), c.decisions) << render_steps(plan.steps);
  }
}

// A CALL { } body or a set-operation arm that no pass planned runs as written; its ORDER BY reads a name its
// WITH does not project, which must be carried all the same (sorted on null instead, the first function, "main",
// would come first).
TEST(PipelineDecisions, ABodyNoPassPlannedCarriesWhatItsOrderReads) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  for (const char* text :
       {"CALL { MATCH (f:Function) WITH f.name AS name ORDER BY f.lines LIMIT 1 RETURN name } RETURN name",
        "MATCH (f:Function) WHERE f.lines > 100 RETURN f.name AS name UNION "
        "MATCH (g:Function) WITH g.name AS name ORDER BY g.lines LIMIT 1 RETURN name"}) {
    SCOPED_TRACE(text);
    const Plan plan = plan_of(graph, text, false, {"optimize_nested_queries"});
    const PlanRun run = run_plan_rows(graph, plan, kNoParams);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.columns, std::vector<std::string>{"name"});
    EXPECT_EQ(run.rows, std::vector<std::string>{S("lonely")});
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
