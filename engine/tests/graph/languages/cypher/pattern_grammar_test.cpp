/*
 * Parses pattern text inside whole statements and compares the resulting elements, or the error
 * message, with tables of expected values. Most tests get their pattern from match_pattern_of,
 * which returns an empty pattern when the statement does not have the expected shape, so they
 * check the elements before reading them. Nodes and relationships alternate: a one-hop pattern has
 * a node at 0, the relationship at 1 and a node at 2. The parameterised suites take their test
 * names from each row's label and print the row as its text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cypher_test_support.hpp"

namespace tessel::graph::languages::cypher::testing {
namespace {

using Hops = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

struct EdgeCase {
  std::string label;
  std::string text;
  EdgeDirection direction;
  // The first type written, so A|$t gives A. A parameter keeps its dollar sign here, as in $t.
  std::optional<std::string> connection_type;
  // Set only when alternatives are written; a single type leaves it empty and appears in
  // connection_type alone.
  std::optional<std::vector<std::string>> connection_types;
  // Least and greatest hop count, both inclusive, or empty when the text has no star.
  Hops hops;
  // True when the text itself gives the upper bound, as in *3, *..4 and *0..1; false when the
  // parser filled it in, as for * and *2.., or when there is no star.
  bool max_written;
  // Parameter name without the dollar sign, with its position among the written types: in :A|$t
  // the parameter t has slot 1.
  std::vector<std::pair<std::string, std::uint64_t>> type_params;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EdgeCase; without it a failure would print the raw bytes of the row.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.text; }

class PatternRelationship : public ::testing::TestWithParam<EdgeCase> {};

// The single pattern of `MATCH <text> RETURN 1`.
Pattern match_pattern_of(std::string_view text) {
  const CypherQuery q = parse_ok("MATCH " + std::string(text) + " RETURN 1");
  // The emptiness test must come first, as front() on an empty vector is undefined.
  if (q.clauses.empty() || q.clauses.front().as<MatchClause>() == nullptr) return {};
  const auto& patterns = q.clauses.front().as<MatchClause>()->patterns;
  // patterns refers into the local query, so the result is returned by value and outlives it.
  return patterns.size() == 1 ? patterns.front() : Pattern{};
}

TEST_P(PatternRelationship, ReadsDirectionTypesAndHops) {
  const EdgeCase& c = GetParam();
  const Pattern pattern = match_pattern_of(c.text);
  // Stops the test before elements[1] is read, including when match_pattern_of gave back an empty
  // pattern.
  ASSERT_EQ(pattern.elements.size(), 3u);
  const auto& edge = std::get<EdgePattern>(pattern.elements[1].v);
  EXPECT_EQ(edge.direction, c.direction);
  EXPECT_EQ(edge.connection_type, c.connection_type);
  EXPECT_EQ(edge.connection_types, c.connection_types);
  EXPECT_EQ(edge.var_length, c.hops);
  EXPECT_EQ(edge.var_length_max_written, c.max_written);
  std::vector<std::pair<std::string, std::uint64_t>> params;
  // Flattened into pairs so that the whole list is compared at once, order included.
  for (const ParamLabel& p : edge.type_params) params.emplace_back(p.param, p.slot);
  EXPECT_EQ(params, c.type_params);
}

using D = EdgeDirection;
using Types = std::vector<std::string>;

// An omitted minimum becomes 1 and an omitted maximum 10, so *2.. gives 2 to 10. A minimum above
// 10 pulls the maximum up with it: *12.. gives 12 to 12, not a reversed range. Arrows on both ends
// mean the same direction as no arrow at all.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternRelationship,
    ::testing::Values(
        EdgeCase{"bare outgoing", "(a)-->(b)", D::Outgoing, std::nullopt, std::nullopt, std::nullopt, false, {}},
        EdgeCase{"bare incoming", "(a)<--(b)", D::Incoming, std::nullopt, std::nullopt, std::nullopt, false, {}},
        EdgeCase{"bare both", "(a)--(b)", D::Both, std::nullopt, std::nullopt, std::nullopt, false, {}},
        EdgeCase{"alternatives", "(a)-[r:KNOWS|LIKES]->(b)", D::Outgoing, "KNOWS", Types{"KNOWS", "LIKES"},
                 std::nullopt, false, {}},
        EdgeCase{"one type", "(a)-[:KNOWS]->(b)", D::Outgoing, "KNOWS", std::nullopt, std::nullopt, false, {}},
        EdgeCase{"type parameter", "(a)-[:$t]->(b)", D::Outgoing, "$t", std::nullopt, std::nullopt, false, {{"t", 0}}},
        EdgeCase{"second type parameter", "(a)<-[:A|$t]-(b)", D::Incoming, "A", Types{"A", "$t"}, std::nullopt, false,
                 {{"t", 1}}},
        EdgeCase{"star alone", "(a)-[*]->(b)", D::Outgoing, std::nullopt, std::nullopt, Hops{{1, 10}}, false, {}},
        EdgeCase{"exact count", "(a)-[*3]->(b)", D::Outgoing, std::nullopt, std::nullopt, Hops{{3, 3}}, true, {}},
        EdgeCase{"open maximum", "(a)-[*2..]->(b)", D::Outgoing, std::nullopt, std::nullopt, Hops{{2, 10}}, false, {}},
        EdgeCase{"open maximum above the ceiling", "(a)-[*12..]->(b)", D::Outgoing, std::nullopt, std::nullopt,
                 Hops{{12, 12}}, false, {}},
        EdgeCase{"open minimum", "(a)-[:R*..4]-(b)", D::Both, "R", std::nullopt, Hops{{1, 4}}, true, {}},
        EdgeCase{"zero to one", "(a)<-[*0..1]-(b)", D::Incoming, std::nullopt, std::nullopt, Hops{{0, 1}}, true, {}},
        EdgeCase{"both arrows bare", "(a)<-->(b)", D::Both, std::nullopt, std::nullopt, std::nullopt, false, {}},
        EdgeCase{"both arrows bracketed", "(a)<-[:R*3]->(b)", D::Both, "R", std::nullopt, Hops{{3, 3}}, true, {}},
        EdgeCase{"star dots alone", "(a)-[*..]->(b)", D::Outgoing, std::nullopt, std::nullopt, Hops{{1, 10}}, false,
                 {}},
        EdgeCase{"backticked non-ascii type", "(a)-[:`Straße`]->(b)", D::Outgoing, "Straße", std::nullopt,
                 std::nullopt, false, {}}),
    [](const auto& info) { return case_name(info.param.label); });

struct ErrorCase {
  std::string label;
  std::string text;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.text; }

class PatternError : public ::testing::TestWithParam<ErrorCase> {};

// The whole message is compared, so any change of wording or spacing in the parser needs a change
// here.
TEST_P(PatternError, GivesTheFirstErrorText) { EXPECT_EQ(message_of(GetParam().text), GetParam().message); }

// A reversed range is refused, not swapped: for *3..1 the message offers *1..3. The star followed
// by two dots is legal before a closing bracket, so only a stray token such as x gives the missing
// maximum error. Empty backticks after a colon count as no label.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternError,
    ::testing::Values(
        ErrorCase{"reversed range", "MATCH (a)-[*3..1]->(b) RETURN a",
                  "Pattern parse error: Invalid variable-length range *3..1: minimum hop count (3) exceeds maximum "
                  "(1). Use *1..3 instead."},
        ErrorCase{"negative count", "MATCH (a)-[*-1]->(b) RETURN a",
                  "Pattern parse error: Expected integer after '*' for variable-length path. Examples: *2, *1..3, "
                  "*..5, *1.."},
        ErrorCase{"no maximum after star dots", "MATCH (a)-[*..x]->(b) RETURN a",
                  "Pattern parse error: Expected max hop count after '*..'. Example: *..3 means up to 3 hops"},
        ErrorCase{"missing end node", "MATCH (a)-[:R]-> RETURN a",
                  "Pattern parse error: Syntax error: expected '(', but reached end of pattern. Pattern may be "
                  "incomplete."},
        ErrorCase{"trailing input in EXISTS", "MATCH (a) WHERE EXISTS { (a) x } RETURN a",
                  "Pattern parse error in EXISTS: unexpected trailing input after pattern: Identifier(\"x\")"},
        ErrorCase{"label missing after colon", "MATCH (a:``) RETURN a",
                  "Pattern parse error: Expected node type name after ':'. Example: (:Person), (n:Person) or "
                  "(n:$label)"}),
    [](const auto& info) { return case_name(info.param.label); });

// What the statement tokenizer reads is what the pattern holds: no name, text or number is written back and read
// a second time, so none can change on the way.
struct ValueCase {
  std::string label;
  std::string pattern;
  std::string key;
  // Fixes the kind of matcher as well as its value: a literal, a parameter and an expression are
  // distinct alternatives.
  PropertyMatcher expected;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.pattern; }

class PatternValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PatternValue, HoldsTheValueAsTokenized) {
  const Pattern pattern = match_pattern_of(GetParam().pattern);
  ASSERT_FALSE(pattern.elements.empty());
  const auto& node = std::get<NodePattern>(pattern.elements.front().v);
  ASSERT_TRUE(node.properties.has_value());
  const auto it = node.properties->find(GetParam().key);
  // The iterator is dereferenced below, so a missing key has to end the test here.
  ASSERT_NE(it, node.properties->end());
  // Comparing the alternative first makes a wrong kind of matcher show up separately from a wrong
  // value.
  EXPECT_EQ(it->second.v.index(), GetParam().expected.v.index());
  EXPECT_EQ(it->second, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternValue,
    ::testing::Values(
        ValueCase{"string with quotes and backslashes", R"((a {s: 'it\'s \\ "x"'}))", "s",
                  PropertyMatcher{matcher::Equals{Value::string("it's \\ \"x\"")}}},
        ValueCase{"parameter shaped like an inline slot", "(a {p: $__tessel_inline_expr_0, q: 1 + 1})", "p",
                  PropertyMatcher{matcher::EqualsParam{"__tessel_inline_expr_0"}}},
        ValueCase{"huge float", "(a {f: 1e308})", "f", PropertyMatcher{matcher::Equals{Value::float64(1e308)}}},
        ValueCase{"float keeps its kind", "(a {f: 2.0})", "f", PropertyMatcher{matcher::Equals{Value::float64(2.0)}}},
        ValueCase{"keyword as key and label", "(a:Match {return: true})", "return",
                  PropertyMatcher{matcher::Equals{Value::boolean(true)}}},
        ValueCase{"later literal replaces an inline value", "(a {k: 1 + 1, k: 5})", "k",
                  PropertyMatcher{matcher::Equals{Value::int64(5)}}}),
    [](const auto& info) { return case_name(info.param.label); });

// Computed values are held as expression matchers under their own keys, on nodes and relationships
// alike, while the literal m beside them stays a plain value. Only the kind of matcher is checked
// for k and w, not the expression inside.
TEST(PatternInlineValue, MovesTheExpressionIntoItsKey) {
  const Pattern pattern = match_pattern_of("(a {k: 1 + 2, m: 'x'})-[r {w: toUpper('a')}]->(b)");
  ASSERT_EQ(pattern.elements.size(), 3u);
  const auto& node = std::get<NodePattern>(pattern.elements[0].v);
  ASSERT_TRUE(node.properties.has_value());
  EXPECT_NE(std::get_if<matcher::EqualsExpr>(&node.properties->at("k").v), nullptr);
  EXPECT_EQ(node.properties->at("m"), PropertyMatcher{matcher::Equals{Value::string("x")}});
  const auto& edge = std::get<EdgePattern>(pattern.elements[1].v);
  ASSERT_TRUE(edge.properties.has_value());
  EXPECT_NE(std::get_if<matcher::EqualsExpr>(&edge.properties->at("w").v), nullptr);
}

// An empty name in the variable position means no variable and parsing goes on, whereas an empty
// label is an error in the table above.
TEST(PatternEmptyName, AnEmptyBacktickedVariableIsAnAnonymousNode) {
  const Pattern pattern = match_pattern_of("(``:Label)");
  ASSERT_EQ(pattern.elements.size(), 1u);
  const auto& node = std::get<NodePattern>(pattern.elements.front().v);
  // The variable must be absent, not present as an empty string.
  EXPECT_FALSE(node.variable.has_value());
  EXPECT_EQ(node.node_type, std::optional<std::string>("Label"));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::testing
