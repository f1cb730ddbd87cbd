// The names an expression reads from its row, through every form: the planner places and carries conditions
// by them, so a name missed is a condition run where the name is unbound, and a form's own element taken for
// the row's name holds a condition back or refuses a statement for nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using testing::case_name;
using testing::parse_ok;

std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

const Expression& returned(const CypherQuery& query) {
  return query.clauses.back().as<ReturnClause>()->items.front().expression;
}

struct ReadCase {
  std::string label;
  std::string expression;  // written as the one item of a RETURN
  std::string names;       // what it reads, sorted
  std::string in_scope;    // what it reads where only `a` and `b` are in scope
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.expression; }

class ExpressionReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ExpressionReads, AreTheFreeVariablesOfEveryForm) {
  const ReadCase& c = GetParam();
  const CypherQuery query = parse_ok("RETURN " + c.expression);
  ASSERT_FALSE(query.clauses.empty());
  std::set<std::string> names;
  collect_variables(returned(query), names);
  EXPECT_EQ(joined(names), c.names);
  const std::set<std::string, std::less<>> scope{"a", "b"};
  std::set<std::string> scoped;
  collect_variables_in_scope(returned(query), scope, scoped);
  EXPECT_EQ(joined(scoped), c.in_scope);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ExpressionReads,
    ::testing::Values(
        ReadCase{"operands and properties", "a.x + b - f(c, [d])", "a b c d", "a b c d"},
        ReadCase{"quantifier", "any(x IN a WHERE x > b)", "a b", "a b"},
        ReadCase{"quantifier element shadowing a name", "all(a IN [b] WHERE a > 0)", "b", "b"},
        ReadCase{"comprehension", "[x IN a WHERE x > c | x + b]", "a b c", "a b c"},
        ReadCase{"comprehension element read in its list", "[a IN a | a]", "a", "a"},
        ReadCase{"reduce", "reduce(s = a, x IN b | s + x + c)", "a b c", "a b c"},
        ReadCase{"reduce names shadowing", "reduce(a = 0, b IN [c] | a + b)", "c", "c"},
        ReadCase{"searched CASE condition", "CASE WHEN a > b THEN 1 ELSE 0 END", "a b", "a b"},
        ReadCase{"condition written as a value", "coalesce(a > 1, b IS NULL)", "a b", "a b"},
        ReadCase{"map projection", "a {.x, y: c.y, .*}", "a c", "a c"},
        ReadCase{"COUNT subquery", "COUNT { (a)-[r]->(n {k: c}) WHERE n.x = b }", "a b c n r", "a b c"},
        ReadCase{"EXISTS subquery", "EXISTS { (a)-->(n) WHERE n.x > b.x }", "a b n", "a b"},
        ReadCase{"pattern comprehension", "[p = (a)-->(n) WHERE n.x > c | p]", "a c n", "a c"},
        ReadCase{"subquery name that an element shadows", "[n IN [1] | COUNT { (n)-->(a) }]", "a", "a"},
        ReadCase{"parameter and literal", "$p + 1", "", ""}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(ConditionReads, FollowLabelTestsAndNestedForms) {
  const CypherQuery query = parse_ok("MATCH (a) WHERE a:L AND none(x IN c WHERE x:M) AND CASE WHEN d THEN true END RETURN a");
  const WhereClause* where = nullptr;
  for (const Clause& clause : query.clauses)
    if (const auto* w = clause.as<WhereClause>()) where = w;
  ASSERT_NE(where, nullptr);
  std::set<std::string> names;
  collect_predicate_variables(where->predicate, names);
  EXPECT_EQ(joined(names), "a c d");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
