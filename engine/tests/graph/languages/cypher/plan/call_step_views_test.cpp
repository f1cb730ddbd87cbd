// A kept procedure CALL is read through its record: the procedure, the arguments it runs with (those written, or
// those the planner made of the parameters or rewrote), the YIELD items, what it adds to the scope, whether it
// calls a write procedure, and the clause it stands for, which stays as written.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "kept_step_text.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/query_text_embedding.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using datatypes::Value;

std::string arguments_text(const PropertyList& arguments) {
  std::string out;
  for (const auto& [key, value] : arguments) out += (out.empty() ? "" : ", ") + key + ": " + format_expression(value);
  return out.empty() ? "(none)" : out;
}

std::string yield_text(const std::vector<YieldItem>& items) {
  std::string out;
  for (const YieldItem& item : items) out += (out.empty() ? "" : ", ") + item.name + (item.alias ? " AS " + *item.alias : "");
  return out.empty() ? "(every column)" : out;
}

// What the CALL view and its readers give for the step at `at`, one a line; the scope grows over the steps up to it.
std::string call_views_of(const std::vector<PlanStep>& steps, std::size_t at) {
  const PlanStep& step = steps[at];
  std::string out = "kept call: ";
  if (const KeptCall call = step.kept_call()) {
    const CallParts parts = *call;
    out += parts.procedure_name + "\narguments: " + arguments_text(parts.arguments) + "\nplanned: " +
           (call.planned_arguments() != nullptr ? arguments_text(*call.planned_arguments()) : "none") +
           "\nyield: " + yield_text(parts.yield_items);
  } else {
    out += "-";
  }
  const std::string names = testing::scope_after_text(steps, at);
  const std::string standing = testing::standing_for_text(step);
  return out + "\nkeeps CALL: " + (step.keeps<CallClause>() ? "yes" : "no") +
         "\nwrite procedure: " + (is_write_procedure_call(step.kept_call()) ? "yes" : "no") +
         "\nlabel: " + statement::clause_display_label(step) + "\nscope after: " + names +
         "\nstands for: " + standing;
}

struct CallCase {
  const char* label;
  const char* statement;
  param::QueryParams params;
  std::size_t step;
  // Whether the query-text step runs over the plan first, as it does before a run that embeds texts.
  bool texts_prepared;
  const char* views;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.label; }

class CallStepViews : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallStepViews, ReadTheRecordAsTheCallRuns) {
  const CallCase& c = GetParam();
  const dir_graph::SharedGraph graph = tessel::testing::new_empty_graph();
  planner::StatementOptions options;
  options.params = &c.params;
  auto planned = planner::plan_statement(*graph, c.statement, options, false, std::nullopt);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  Plan plan = *planned->plan;
  if (c.texts_prepared) {
    auto requests = statement::prepare_query_texts(plan, c.params);
    ASSERT_TRUE(requests.has_value()) << requests.error();
  }
  ASSERT_LT(c.step, plan.steps.size());
  EXPECT_EQ(call_views_of(plan.steps, c.step), c.views);
}

INSTANTIATE_TEST_SUITE_P(
    Plan, CallStepViews,
    ::testing::Values(
        CallCase{"ArgumentsWritten", "CALL pagerank({damping_factor: $d, max_iterations: 3}) YIELD node, score",
                 {{"d", Value::float64(0.5)}}, 0, false,
                 "kept call: pagerank\narguments: damping_factor: $d, max_iterations: 3\nplanned: none\n"
                 "yield: node, score\nkeeps CALL: yes\nwrite procedure: no\nlabel: Call\nscope after: node, score\n"
                 "stands for: CALL pagerank({damping_factor: $d, max_iterations: 3}) YIELD node, score"},
        // Written without an argument list: the parameters by name order, the clause as written.
        CallCase{"ImplicitArguments", "CALL pagerank YIELD node, score",
                 {{"max_iterations", Value::int64(2)}, {"damping_factor", Value::float64(0.3)}}, 0, false,
                 "kept call: pagerank\narguments: damping_factor: $damping_factor, max_iterations: $max_iterations\n"
                 "planned: damping_factor: $damping_factor, max_iterations: $max_iterations\n"
                 "yield: node, score\nkeeps CALL: yes\nwrite procedure: no\nlabel: Call\nscope after: node, score\n"
                 "stands for: CALL pagerank YIELD node, score"},
        CallCase{"ImplicitWithoutParameters", "CALL db.labels", {}, 0, false,
                 "kept call: db.labels\narguments: (none)\nplanned: (none)\nyield: (every column)\nkeeps CALL: yes\n"
                 "write procedure: no\nlabel: Call\nscope after: \nstands for: CALL db.labels"},
        CallCase{"YieldItemsUnderTheirAliases", "MATCH (n) CALL db.labels() YIELD label AS l RETURN n, l", {}, 1,
                 false,
                 "kept call: db.labels\narguments: (none)\nplanned: none\nyield: label AS l\nkeeps CALL: yes\n"
                 "write procedure: no\nlabel: Call\nscope after: n, l\nstands for: CALL db.labels() YIELD label AS l"},
        CallCase{"WriteProcedure",
                 "CALL db.node_text_index.build({type: 'Function', text_column: 'name'}) YIELD indexed", {}, 0, false,
                 "kept call: db.node_text_index.build\narguments: type: 'Function', text_column: 'name'\n"
                 "planned: none\nyield: indexed\nkeeps CALL: yes\nwrite procedure: yes\nlabel: Call\n"
                 "scope after: indexed\n"
                 "stands for: CALL db.node_text_index.build({type: 'Function', text_column: 'name'}) YIELD indexed"},
        // The write test reads the name as written: under the prefix the call goes the read way, which refuses it.
        CallCase{"PrefixedWriteProcedure",
                 "CALL tessel.db.node_text_index.build({type: 'Function', text_column: 'name'}) YIELD indexed", {}, 0,
                 false,
                 "kept call: tessel.db.node_text_index.build\narguments: type: 'Function', text_column: 'name'\n"
                 "planned: none\nyield: indexed\nkeeps CALL: yes\nwrite procedure: no\nlabel: Call\n"
                 "scope after: indexed\n"
                 "stands for: CALL tessel.db.node_text_index.build({type: 'Function', text_column: 'name'}) YIELD indexed"},
        // The query text is replaced by the parameter that will carry its vector in the arguments the call runs
        // with; the clause keeps the text.
        CallCase{"TextArgumentRewritten",
                 "CALL db.node_embeddings.query({text_column: 'summary', text: 'graphs'}) YIELD node", {}, 0, true,
                 "kept call: db.node_embeddings.query\narguments: text_column: 'summary', vector: $__ts_0\n"
                 "planned: text_column: 'summary', vector: $__ts_0\nyield: node\nkeeps CALL: yes\n"
                 "write procedure: no\nlabel: Call\nscope after: node\n"
                 "stands for: CALL db.node_embeddings.query({text_column: 'summary', text: 'graphs'}) YIELD node"},
        CallCase{"ImplicitTextArgumentRewritten", "CALL db.node_embeddings.query YIELD node",
                 {{"text", Value::string("graphs")}, {"text_column", Value::string("summary")}}, 0, true,
                 "kept call: db.node_embeddings.query\narguments: vector: $__ts_0, text_column: $text_column\n"
                 "planned: vector: $__ts_0, text_column: $text_column\nyield: node\nkeeps CALL: yes\n"
                 "write procedure: no\nlabel: Call\nscope after: node\n"
                 "stands for: CALL db.node_embeddings.query YIELD node"},
        CallCase{"OtherStep", "UNWIND [1, 2] AS x RETURN x", {}, 0, false,
                 "kept call: -\nkeeps CALL: no\nwrite procedure: no\nlabel: Unwind\nscope after: x\n"
                 "stands for: UNWIND [1, 2] AS x"}),
    [](const auto& info) { return std::string(info.param.label); });

// A call compares by what it runs: the arguments the planner gave it tell it from the call as written.
TEST(CallStepEquality, TellsPlannedArgumentsFromThoseWritten) {
  const Plan written = testing::plan_ok("CALL pagerank YIELD node, score");
  PlanStep planned = written.steps.front();
  EXPECT_EQ(planned, written.steps.front());
  planned.plan_call_arguments({});
  EXPECT_NE(planned, written.steps.front());
  PlanStep again = written.steps.front();
  again.plan_call_arguments({});
  EXPECT_EQ(planned, again);
  PropertyList one;
  one.emplace_back("damping_factor", Expression(expr::Parameter{"damping_factor"}));
  again.plan_call_arguments(std::move(one));
  EXPECT_NE(planned, again);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
