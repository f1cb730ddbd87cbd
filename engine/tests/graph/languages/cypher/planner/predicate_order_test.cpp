/*
 * Checks how the operands in a WHERE are ordered by cost. A case pairs a statement with the text
 * its plan must print after the pass. The test builds the plan, runs just this pass on it with an
 * empty graph and no parameters, and compares the printed steps.
 */
#include <gtest/gtest.h>

#include <string>

#include "../cypher_test_support.hpp"
#include "support/shared_graphs.hpp"
#include "graph/languages/cypher/planner/predicate_order.hpp"

namespace tessel::graph::languages::cypher::planner {
namespace {

using cypher::testing::case_name;

struct PredicateOrderCase {
  std::string label;
  std::string text;
  // Holds the printed plan, so the spelling is the printer's: `exists { (n)-->() }` is expected
  // back as `EXISTS { (n)-[]->() }`.
  std::string expected;
};

// GoogleTest finds this through the namespace of the type and prints the statement when a case
// fails.
void PrintTo(const PredicateOrderCase& c, std::ostream* out) { *out << c.text; }

class PredicateOrder : public ::testing::TestWithParam<PredicateOrderCase> {};

TEST_P(PredicateOrder, PutsTheCheaperOperandFirst) {
  const PredicateOrderCase& c = GetParam();
  Plan query = cypher::testing::plan_ok(c.text);
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const dir_graph::DirGraph& graph = *graph_handle;
  const param::QueryParams params;
  // The pass changes `query` in place, so the comparison below reads the reordered plan.
  reorder_predicates_by_cost(query, PassContext{graph, params, false});
  EXPECT_EQ(cypher::testing::format_steps(query), c.expected);
}

// Cases that must not change matter as much as the swaps: equal costs keep the written order, and
// so do an XOR and the WHERE of a WITH.
INSTANTIATE_TEST_SUITE_P(
    Planner, PredicateOrder,
    ::testing::Values(
        PredicateOrderCase{"exists after a comparison", "MATCH (n) WHERE exists { (n)-->() } AND n.age > 30 RETURN n",
                  "MATCH (n) WHERE n.age > 30 AND EXISTS { (n)-[]->() } RETURN n"},
        PredicateOrderCase{"equal costs keep their order", "MATCH (n) WHERE n.a = 1 OR n.b = 2 RETURN n",
                  "MATCH (n) WHERE n.a = 1 OR n.b = 2 RETURN n"},
        PredicateOrderCase{"a vector score last", "MATCH (n) WHERE vector_score(n, $v) > 0.5 AND n.x = 1 RETURN n",
                  "MATCH (n) WHERE n.x = 1 AND vector_score(n, $v) > 0.5 RETURN n"},
        PredicateOrderCase{"a null test before a list", "MATCH (n) WHERE n.a IN [n.b, n.c] AND n.d IS NULL RETURN n",
                  "MATCH (n) WHERE n.d IS NULL AND n.a IN [n.b, n.c] RETURN n"},
        PredicateOrderCase{"xor keeps its order", "MATCH (n) WHERE n.s CONTAINS 'x' XOR n.a = 1 RETURN n",
                  "MATCH (n) WHERE n.s CONTAINS 'x' XOR n.a = 1 RETURN n"},
        PredicateOrderCase{"inside a not", "MATCH (n) WHERE NOT (n.s STARTS WITH 'x' AND n.a = 1) RETURN n",
                  "MATCH (n) WHERE NOT (n.a = 1 AND n.s STARTS WITH 'x') RETURN n"},
        PredicateOrderCase{"a WITH filter stays", "MATCH (n) WITH n WHERE n.s CONTAINS 'x' AND n.a = 1 RETURN n",
                  "MATCH (n) WITH n WHERE n.s CONTAINS 'x' AND n.a = 1 RETURN n"}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::planner
