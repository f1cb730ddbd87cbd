// The WHERE test tree a step runs: its rendering keeps the words of the syntax records, and two trees are equal
// exactly when their connectives, written leaves and prepared sets are.
#include <gtest/gtest.h>

#include <functional>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/languages/cypher/plan/where_test.hpp"

namespace tessel::graph::languages::cypher {
namespace where_test_tree {
namespace {

using datatypes::Value;

Expression name_of(const char* variable) { return Expression{expr::PropertyAccess{variable, "name"}}; }

// The condition `WITH {} AS n WHERE <text> RETURN n` is written with.
Predicate written(const std::string& text) {
  CypherQuery q = testing::parse_ok("WITH {} AS n WHERE " + text + " RETURN n");
  const auto* with = q.clauses.empty() ? nullptr : q.clauses.front().as<WithClause>();
  if (with == nullptr || !with->where_clause) {
    ADD_FAILURE() << "no WHERE in: " << text;
    return Predicate{pred::IsNull{Expression{expr::Literal{}}}};
  }
  return with->where_clause->predicate;
}

MembershipSet set_of(std::vector<Value> members) { return MembershipSet::from_values(std::move(members)); }

WhereTest member(const char* variable, std::vector<Value> members) {
  return WhereTest{where_test::Member{name_of(variable), set_of(std::move(members))}};
}

WhereTest leaf(const std::string& text) { return WhereTest{where_test::Written{written(text)}}; }

std::string rendered(const auto& x) {
  std::string out;
  using render_detail::put;
  put(out, x);
  return out;
}

// The trees are made in the test bodies: the parser is not ready while the cases are registered.
struct RenderCase {
  std::string label;
  std::function<WhereTest()> test;
  std::string same_words;  // the written condition whose syntax records render alike
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.label; }

class WhereTestRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(WhereTestRendering, UsesTheWordsOfTheWrittenCondition) {
  const RenderCase& c = GetParam();
  EXPECT_EQ(rendered(c.test()), rendered(written(c.same_words)));
}

const std::vector<RenderCase> kRenderings = {
    {"written leaf", [] { return leaf("n.size > 3 AND n.name STARTS WITH 'a'"); },
     "n.size > 3 AND n.name STARTS WITH 'a'"},
    {"not", [] { return WhereTest{where_test::Not{leaf("n.size > 3")}}; }, "NOT n.size > 3"},
    {"and or xor",
     [] {
       return WhereTest{where_test::Or{WhereTest{where_test::And{leaf("n.a = 1"), leaf("n.b = 2")}},
                                       WhereTest{where_test::Xor{leaf("n.c = 3"), leaf("n.d = 4")}}}};
     },
     "(n.a = 1 AND n.b = 2) OR (n.c = 3 XOR n.d = 4)"},
};

INSTANTIATE_TEST_SUITE_P(Trees, WhereTestRendering, ::testing::ValuesIn(kRenderings),
                         [](const auto& info) { return testing::case_name(info.param.label); });

// A prepared test is shown by its needle and its whole set, the index included once the list is long enough to
// have one.
TEST(WhereTestRendering, ShowsAPreparedSetByItsNeedleAndMembers) {
  EXPECT_EQ(rendered(member("n", {Value::string("a"), Value::null()})),
            "InLiteralSet { expr: " + rendered(name_of("n")) +
                ", values: MembershipSet { values: [String(\"a\"), Null], has_null: true, index: None } }");
  std::vector<Value> many;
  for (int k = 0; k < 9; ++k) many.push_back(Value::int64(k));
  const std::string long_set = rendered(member("n", many));
  EXPECT_NE(long_set.find("index: Some(MembershipIndex"), std::string::npos) << long_set;
  EXPECT_EQ(rendered(WhereTest{where_test::Not{member("n", many)}}), "Not(" + long_set + ")");
}

struct UnequalCase {
  std::string label;
  std::function<WhereTest()> left;
  std::function<WhereTest()> right;
};

void PrintTo(const UnequalCase& c, std::ostream* out) { *out << c.label; }

class WhereTestEquality : public ::testing::TestWithParam<UnequalCase> {};

TEST_P(WhereTestEquality, TellsTreesApartByEveryPart) {
  const WhereTest left = GetParam().left();
  const WhereTest right = GetParam().right();
  EXPECT_EQ(left, GetParam().left());
  EXPECT_EQ(right, WhereTest(right));
  EXPECT_NE(left, right);
}

const std::vector<UnequalCase> kUnequal = {
    {"a member", [] { return member("n", {Value::string("a")}); }, [] { return member("n", {Value::string("b")}); }},
    {"a null member", [] { return member("n", {Value::string("a")}); },
     [] { return member("n", {Value::string("a"), Value::null()}); }},
    {"the needle", [] { return member("n", {Value::string("a")}); }, [] { return member("m", {Value::string("a")}); }},
    {"the connective", [] { return WhereTest{where_test::And{member("n", {Value::int64(1)}), leaf("n.a = 1")}}; },
     [] { return WhereTest{where_test::Or{member("n", {Value::int64(1)}), leaf("n.a = 1")}}; }},
    {"the operands' order", [] { return WhereTest{where_test::And{member("n", {Value::int64(1)}), leaf("n.a = 1")}}; },
     [] { return WhereTest{where_test::And{leaf("n.a = 1"), member("n", {Value::int64(1)})}}; }},
    {"a written leaf", [] { return WhereTest{where_test::Not{leaf("n.a = 1")}}; },
     [] { return WhereTest{where_test::Not{leaf("n.a = 2")}}; }},
    {"a prepared test and the written in", [] { return member("n", {Value::string("a")}); },
     [] { return leaf("n.name IN ['a']"); }},
};

INSTANTIATE_TEST_SUITE_P(Trees, WhereTestEquality, ::testing::ValuesIn(kUnequal),
                         [](const auto& info) { return testing::case_name(info.param.label); });

// A copied tree shares its sets' index: a plan copied from the cache does not build them again.
TEST(WhereTestCopy, SharesTheIndexOfItsSets) {
  std::vector<Value> many;
  for (int k = 0; k < 9; ++k) many.push_back(Value::int64(k));
  const WhereTest original{where_test::Not{member("n", many)}};
  const WhereTest copy = original;
  const auto& kept = std::get<where_test::Member>(std::get<where_test::Not>(original.v).operand->v);
  const auto& copied = std::get<where_test::Member>(std::get<where_test::Not>(copy.v).operand->v);
  ASSERT_NE(kept.set.index, nullptr);
  EXPECT_EQ(kept.set.index, copied.set.index);
  EXPECT_EQ(copy, original);
}

}  // namespace
}  // namespace where_test_tree
}  // namespace tessel::graph::languages::cypher
