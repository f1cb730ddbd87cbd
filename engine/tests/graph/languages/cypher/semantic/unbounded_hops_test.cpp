/*
 * Parses Cypher statements and checks whether statement_has_unbounded_var_length finds a
 * relationship pattern with no upper limit on its hops. A statement that does not parse ends its
 * test there with the parser's message, because the check needs a parsed statement to walk.
 */
#include <gtest/gtest.h>

#include <string>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/semantic/unbounded_hops.hpp"

namespace tessel::graph::languages::cypher::semantic {
namespace {

struct HopsCase {
  std::string text;
  bool unbounded;
};

void PrintTo(const HopsCase& c, std::ostream* out) { *out << c.text; }

class UnboundedHops : public ::testing::TestWithParam<HopsCase> {};

TEST_P(UnboundedHops, AreFoundWhereverAClauseHoldsThem) {
  const auto query = parse_statement(GetParam().text);
  ASSERT_TRUE(query.has_value()) << query.error().message();
  EXPECT_EQ(statement_has_unbounded_var_length(*query), GetParam().unbounded);
}

// What decides is the upper bound: `*` and `*2..` lack one, while `*..3` and the exact `*2` have
// one. A `*` inside shortestPath is expected to answer false. The last three cases place the
// pattern in an OPTIONAL MATCH, a CALL body and a second UNION arm.
INSTANTIATE_TEST_SUITE_P(
    Statements, UnboundedHops,
    ::testing::Values(HopsCase{"MATCH (a)-[*]->(b) RETURN b", true}, HopsCase{"MATCH (a)-[*2..]->(b) RETURN b", true},
                      HopsCase{"MATCH (a)-[*1..3]->(b) RETURN b", false}, HopsCase{"MATCH (a)-[*..3]->(b) RETURN b", false},
                      HopsCase{"MATCH (a)-[*2]->(b) RETURN b", false}, HopsCase{"MATCH (a)-->(b) RETURN b", false},
                      HopsCase{"MATCH p = shortestPath((a)-[*]->(b)) RETURN p", false},
                      HopsCase{"MATCH (a) OPTIONAL MATCH (a)-[:T*]-(b) RETURN b", true},
                      HopsCase{"MATCH (a) CALL { WITH a MATCH (a)-[*]->(b) RETURN b } RETURN b", true},
                      HopsCase{"MATCH (a) RETURN a UNION MATCH (a)-[*3..]->(b) RETURN b AS a", true}));

}  // namespace
}  // namespace tessel::graph::languages::cypher::semantic
