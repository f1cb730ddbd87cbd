#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../planner/planned_statement.hpp"
#include "code_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// A standalone CALL without an argument list answers as the call written out with the statement's parameters
// under their own names.
struct BareCallCase {
  std::string label;
  std::string bare;
  std::string written;
  param::QueryParams params;
};

void PrintTo(const BareCallCase& c, std::ostream* out) { *out << c.bare; }

class BareCalls : public SharedCodeGraphTest<BareCallCase> {};

std::vector<std::string> rows_under_params(const DirGraph& graph, const std::string& text, const param::QueryParams& params) {
  ExecuteOptions options;
  options.params = &params;
  const auto result = execute_read(graph, text, options);
  if (!result) return {"error: " + result.error().message()};
  return shown_rows(*result);
}

TEST_P(BareCalls, AnswerAsTheCallWrittenWithTheirParameters) {
  const BareCallCase& c = GetParam();
  const std::vector<std::string> want = rows_under_params(*graph_, c.written, c.params);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(rows_under_params(*graph_, c.bare, c.params), want);
}

const std::vector<BareCallCase> kBareCalls = {
    {"no parameters", "CALL db.labels", "CALL db.labels()", {}},
    {"no parameters with yield", "CALL db.labels YIELD label", "CALL db.labels() YIELD label", {}},
    {"one parameter", "CALL pagerank YIELD node, score", "CALL pagerank({damping_factor: 0.5}) YIELD node, score",
     {{"damping_factor", Value::float64(0.5)}}},
    {"two parameters", "CALL pagerank YIELD node, score",
     "CALL pagerank({damping_factor: 0.3, max_iterations: 2}) YIELD node, score",
     {{"max_iterations", Value::int64(2)}, {"damping_factor", Value::float64(0.3)}}},
    // A parameter the procedure does not take is refused as the written-out key is.
    {"a key the procedure does not take", "CALL pagerank YIELD node, score",
     "CALL pagerank({damping: 0.5}) YIELD node, score", {{"damping", Value::float64(0.5)}}},
};

INSTANTIATE_TEST_SUITE_P(Statements, BareCalls, ::testing::ValuesIn(kBareCalls),
                         [](const auto& info) { return case_name(info.param.label); });

// The parameters reach the procedure: a damping factor of its own changes every score against the default.
TEST(BareCallArguments, ChangeWhatTheProcedureComputes) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const param::QueryParams damped{{"damping_factor", Value::float64(0.3)}};
  const std::string text = "CALL pagerank YIELD node, score";
  EXPECT_NE(rows_under_params(graph, text, damped), rows_under_params(graph, text, {}));
}

// The arguments the planner makes of the parameters are the step's record's; the CALL clause keeps what was
// written, so that a plan cached for one parameter map shows the statement as written.
TEST(BareCallArguments, AreTheStepsAndTheClauseKeepsWhatWasWritten) {
  struct Case {
    std::string text;
    param::QueryParams params;
    std::string step_arguments;  // "none" when the step carries none
    std::size_t written_arguments;
  };
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  for (const Case& c : {
           Case{"CALL pagerank YIELD node, score",
                {{"max_iterations", Value::int64(2)}, {"damping_factor", Value::float64(0.3)}},
                "damping_factor=$damping_factor max_iterations=$max_iterations", 0},
           Case{"CALL db.labels", {}, "", 0},
           Case{"CALL pagerank({damping_factor: $d}) YIELD node, score", {{"d", Value::float64(0.3)}}, "none", 1},
       }) {
    SCOPED_TRACE(c.text);
    const Plan plan = planned_without(graph, c.text, {}, c.params);
    ASSERT_EQ(plan.steps.size(), 1u);
    const PlanStep& step = plan.steps.front();
    const KeptCall call = step.kept_call();
    ASSERT_TRUE(call);
    const std::optional<Clause> written = clause_standing_for(step);
    ASSERT_TRUE(written.has_value());
    ASSERT_NE(written->as<CallClause>(), nullptr);
    EXPECT_EQ(written->as<CallClause>()->parameters.size(), c.written_arguments);
    const PropertyList* planned = call.planned_arguments();
    std::string shown = planned != nullptr ? "" : "none";
    if (planned != nullptr) {
      for (const auto& [name, argument] : *planned) {
        const auto* parameter = argument.as<expr::Parameter>();
        shown += (shown.empty() ? "" : " ") + name + "=$" + (parameter != nullptr ? parameter->name : "?");
      }
    }
    EXPECT_EQ(shown, c.step_arguments);
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
