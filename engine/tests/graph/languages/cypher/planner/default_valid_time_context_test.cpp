// Why a statement without a valid-time context does not take the graph's default one.
#include "graph/languages/cypher/planner/default_valid_time_context.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"

namespace tessel::graph::languages::cypher::planner {
namespace {

struct SkipCase {
  const char* label;
  const char* text;
  // Empty when the statement takes the default context, otherwise the exact reason expected. Both
  // validity functions share one word: the `upper-case` case calls VALID_DURING and still expects
  // "valid_at".
  std::optional<std::string> reason;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.text; }

class DefaultContextSkip : public ::testing::TestWithParam<SkipCase> {};

// A statement that tests validity itself, wherever in the statement it does, keeps every version.
TEST_P(DefaultContextSkip, IsGivenWhereverTheStatementTestsValidity) {
  // Binding reads the same parsed query that is passed beside it, so both arguments describe one
  // statement.
  const CypherQuery q = testing::parse_ok(GetParam().text);
  EXPECT_EQ(default_context_skip_reason(q, semantic::bind_statement(q)), GetParam().reason);
}

// A plain read gives no reason and a write gives its own. The remaining cases put a validity test
// in different places, down to a pattern's property map, a CALL body and the second arm of a
// UNION, so a search that misses one place fails under that place's label. Labels must stay
// distinct, because GoogleTest rejects two tests of one name in a suite.
INSTANTIATE_TEST_SUITE_P(
    Statements, DefaultContextSkip,
    ::testing::Values(
        SkipCase{"plain", "MATCH (n) RETURN n.id", std::nullopt},
        SkipCase{"write", "CREATE (n:T)", "write"},
        SkipCase{"where", "MATCH (n) WHERE valid_at(n, date()) RETURN n.id", "valid_at"},
        SkipCase{"upper-case", "MATCH (n) WHERE VALID_DURING(n, date(), date()) RETURN n.id", "valid_at"},
        SkipCase{"case", "MATCH (n) RETURN CASE WHEN valid_at(n, date()) THEN 1 END AS v", "valid_at"},
        SkipCase{"map", "MATCH (n) RETURN {v: valid_at(n, date())} AS m", "valid_at"},
        SkipCase{"comprehension", "MATCH (n) RETURN [x IN [n] WHERE valid_at(x, date())] AS l", "valid_at"},
        SkipCase{"count-subquery", "MATCH (n) RETURN COUNT { (n)-[r]->() WHERE valid_at(r, date()) } AS c", "valid_at"},
        SkipCase{"pattern-property", "MATCH (n {v: valid_at(n, date())}) RETURN n.id", "valid_at"},
        SkipCase{"order", "MATCH (n) RETURN n.id ORDER BY valid_at(n, date())", "valid_at"},
        SkipCase{"call-body", "CALL { MATCH (n) WHERE valid_at(n, date()) RETURN n } RETURN n.id", "valid_at"},
        SkipCase{"union-arm", "MATCH (n) RETURN n.id AS x UNION MATCH (m) WHERE valid_at(m, date()) RETURN m.id AS x",
                 "valid_at"}),
    [](const auto& info) { return testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::planner
