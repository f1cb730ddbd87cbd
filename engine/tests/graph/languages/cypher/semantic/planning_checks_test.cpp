// A statement with several faults reports the same one however it is planned: a parameter the call left out,
// then a label parameter that is no string, then the scope finding of the binding, then a label the locked
// schema does not know, then a property read it does not know. Each row holds two faults, the first of which
// must win.
#include <gtest/gtest.h>

#include <string>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/languages/cypher/planner/planning.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using datatypes::Value;

struct FaultOrderCase {
  std::string label;
  std::string text;
  param::QueryParams params;
  std::string error;  // the start of the reported message
};

void PrintTo(const FaultOrderCase& c, std::ostream* out) { *out << c.text; }

class PlanningFaultOrder : public ::testing::TestWithParam<FaultOrderCase> {
 protected:
  static void SetUpTestSuite() {
    graph_ = shared_code_graph_with_endpoints();
    dir_graph::set_graph_schema_locked(*graph_, true);
  }
  static void TearDownTestSuite() { graph_.reset(); }
  inline static dir_graph::SharedGraph graph_;
};

TEST_P(PlanningFaultOrder, ReportsTheFirstFaultInCheckOrder) {
  const FaultOrderCase& c = GetParam();
  planner::StatementOptions options;
  options.params = &c.params;
  const auto planned = planner::plan_statement(*graph_, c.text, options, false, std::nullopt);
  ASSERT_FALSE(planned.has_value());
  const std::string message = planned.error().message();
  EXPECT_EQ(message.substr(0, c.error.size()), c.error) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Planner, PlanningFaultOrder,
    ::testing::Values(
        FaultOrderCase{"a missing parameter before a scope fault", "MATCH (a:Function) WITH a AS x RETURN a, $p", {},
                       "Cypher execution error: Missing parameter: $p"},
        // The label parameter is among the statement's parameters, so the plain missing-parameter text wins.
        FaultOrderCase{"a missing label parameter is a missing parameter", "MATCH (n:$l) RETURN n, $q", {},
                       "Cypher execution error: Missing parameter: $l"},
        FaultOrderCase{"a label parameter that is no string before a scope fault",
                       "MATCH (n:$l) WITH n AS x RETURN n", {{"l", Value::int64(5)}},
                       "Cypher execution error: Parameter $l is used as a label or relationship type, so it must be "
                       "a string, but a"},
        FaultOrderCase{"a scope fault before an unknown label", "MATCH (n:Functon) WITH n AS x RETURN n", {},
                       "Schema error: Undefined variable 'n'"},
        FaultOrderCase{"an unknown label before an unknown property read",
                       "MATCH (n:Functon), (f:Function) WHERE f.lnes > 3 RETURN f", {},
                       "Schema error: Unknown node type 'Functon'."},
        FaultOrderCase{"a label parameter resolved before the label check", "MATCH (n:$l) RETURN n",
                       {{"l", Value::string("Functon")}}, "Schema error: Unknown node type 'Functon'."}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
