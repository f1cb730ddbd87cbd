// A match keeps its bindings under slots that follow from the pattern alone: the matcher binds under them and
// the operators that make rows read the names back from them. A variable named twice must have one slot (else
// `(a)-->(b)-->(a)` would not close its cycle and rows would bind `a` twice), and an unnamed variable-length
// relationship keeps the name rows have always held its path under.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/semantic/match_slots.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using cypher::testing::case_name;
using cypher::testing::parse_ok;

struct SlotCase {
  std::string label;
  std::string pattern;
  std::string slots;  // "slot/name" by element, "-" for an element without a name
};

void PrintTo(const SlotCase& c, std::ostream* out) { *out << c.pattern; }

// The slot and the name of every element of the first pattern of `MATCH <pattern> RETURN 1`, through both
// the free lookup and the kept table, which must agree.
std::string slots_text(const Pattern& pattern) {
  const MatchNames names(pattern);
  std::string out;
  for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
    const MatchSlot slot = match_slot(pattern, i);
    EXPECT_EQ(names.slot_of_element(i), slot) << "element " << i;
    const std::string name(names.name_of(slot));
    out += (i ? " " : "") + std::to_string(slot) + "/" + (name.empty() ? "-" : name);
  }
  return out;
}

class MatchSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(MatchSlots, FollowFromThePatternWithOneSlotAVariable) {
  const SlotCase& c = GetParam();
  const CypherQuery query = parse_ok("MATCH " + c.pattern + " RETURN 1");
  const Pattern& pattern = query.clauses[0].as<MatchClause>()->patterns[0];
  EXPECT_EQ(slots_text(pattern), c.slots);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchSlots,
    ::testing::Values(
        SlotCase{"every element named once", "(a)-[r]->(b)", "0/a 1/r 2/b"},
        SlotCase{"a node named twice closes on its first slot", "(a)-->(b)-->(a)", "0/a 1/- 2/b 3/- 0/a"},
        SlotCase{"a relationship named twice", "(a)-[r]->(b)<-[r]-(c)", "0/a 1/r 2/b 1/r 4/c"},
        SlotCase{"an unnamed variable-length relationship keeps its path name", "(a)-[*1..3]->(b)",
                 "0/a 1/__anon_vlpath_2 2/b"},
        SlotCase{"an unnamed start and a named variable-length relationship", "()-[rs*]->(m)-[*2]-(m)",
                 "0/- 1/rs 2/m 3/__anon_vlpath_4 2/m"}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(MatchNames, FindTheFirstElementThatNamesAVariable) {
  const CypherQuery query = parse_ok("MATCH (a)-[r]->(b)-->(a) RETURN 1");
  const MatchNames names(query.clauses[0].as<MatchClause>()->patterns[0]);
  EXPECT_EQ(names.slot_of("a"), std::optional<MatchSlot>(0));
  EXPECT_EQ(names.slot_of("r"), std::optional<MatchSlot>(1));
  EXPECT_EQ(names.slot_of("b"), std::optional<MatchSlot>(2));
  EXPECT_EQ(names.slot_of("c"), std::nullopt);
  EXPECT_EQ(names.slot_of(""), std::nullopt);
}

// A table moved (as an operator's list of joins moves it) still reads every name, the anonymous path names
// among them.
TEST(MatchNames, KeepTheirNamesWhenMoved) {
  const CypherQuery query = parse_ok("MATCH (a)-[*1..2]->(b)-[r]->(c)-[*2]-(d) RETURN 1");
  const Pattern& pattern = query.clauses[0].as<MatchClause>()->patterns[0];
  MatchNames original(pattern);
  const MatchNames moved(std::move(original));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < pattern.elements.size(); ++i) names.emplace_back(moved.name_of(moved.slot_of_element(i)));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "__anon_vlpath_2", "b", "r", "c", "__anon_vlpath_6", "d"}));
}

struct DescribeCase {
  std::string label;
  std::string made_from;
  std::string other;
  bool describes;
};

void PrintTo(const DescribeCase& c, std::ostream* out) { *out << c.made_from << " / " << c.other; }

class MatchNamesDescribe : public ::testing::TestWithParam<DescribeCase> {};

// A table serves another pattern (another plan's shape of the same MATCH) only where the table made from that
// pattern would be the same: same names under the same slots.
TEST_P(MatchNamesDescribe, OnlyPatternsThatNameTheirElementsAlike) {
  const DescribeCase& c = GetParam();
  const CypherQuery made_from = parse_ok("MATCH " + c.made_from + " RETURN 1");
  const CypherQuery other = parse_ok("MATCH " + c.other + " RETURN 1");
  const MatchNames names(made_from.clauses[0].as<MatchClause>()->patterns[0]);
  const Pattern& pattern = other.clauses[0].as<MatchClause>()->patterns[0];
  EXPECT_EQ(names.describes(pattern), c.describes);
  if (c.describes) {
    EXPECT_EQ(slots_text(pattern), slots_text(made_from.clauses[0].as<MatchClause>()->patterns[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchNamesDescribe,
    ::testing::Values(
        DescribeCase{"labels properties and directions do not matter", "(a:Function {id: 1})-[r:CALLS]->(b)",
                     "(a)<-[r:HAS_METHOD*1]-(b:Class)", true},
        DescribeCase{"the same pattern read from its other end", "(a)-[r]->(b)", "(b)<-[r]-(a)", false},
        DescribeCase{"another variable in one place", "(a)-[r]->(b)", "(a)-[r]->(c)", false},
        DescribeCase{"a named element left unnamed", "(a)-[r]->(b)", "(a)-->(b)", false},
        DescribeCase{"one element more", "(a)-->(b)", "(a)-->(b)-->()", false},
        DescribeCase{"an unnamed relationship made variable-length", "(a)-->(b)", "(a)-[*]->(b)", false},
        DescribeCase{"a variable spelt as the unnamed path's name", "(a)-[*]->(b)", "(a)-[`__anon_vlpath_2`*]->(b)",
                     false},
        DescribeCase{"variable-length relationships without names alike", "(a)-[*1..2]->(b)", "(a)-[*3]-(b)", true}),
    [](const auto& info) { return case_name(info.param.label); });

struct DistinctCase {
  std::string pattern;
  bool distinct;
};

// Rows are written without a name lookup only where no two slots share a name.
TEST(MatchNames, TellWhetherTwoSlotsShareAName) {
  for (const DistinctCase& c : std::vector<DistinctCase>{{"(a)-[r]->(b)-->(a)", true},
                                                          {"(a)-[*]->(b)-[*]->(c)", true},
                                                          {"(a)-[*]->(b)-[`__anon_vlpath_2`*]->(c)", false},
                                                          {"(a)-[`__anon_vlpath_4`*]->(b)-[*]->(c)", false}}) {
    const CypherQuery query = parse_ok("MATCH " + c.pattern + " RETURN 1");
    EXPECT_EQ(MatchNames(query.clauses[0].as<MatchClause>()->patterns[0]).distinct_names(), c.distinct) << c.pattern;
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
