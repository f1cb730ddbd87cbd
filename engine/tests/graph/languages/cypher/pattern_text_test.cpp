/*
 * Checks the pattern parser from text to result through three routes. One table parses a single
 * relationship between two nodes and compares the fields of the edge it yields; a second compares
 * complete error messages for text that is refused. The remaining tests cover input left over
 * after a complete pattern, and quoted text that never closes, where the tokenizer is called
 * directly because it accepts what the grammar then rejects. The tables feed parameterized tests,
 * so a new row needs no new test body.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/parser/pattern_text.hpp"

namespace tessel::graph::languages::cypher::testing {
namespace {

using Hops = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// One relationship text and the edge fields it must give. A text without a star expects no hops at
// all, which differs from a star alone, expected as 1 to 10.
struct EdgeCase {
  std::string label;
  std::string text;
  EdgeDirection direction;
  // The first type written, even when several are: `:KNOWS|LIKES` gives KNOWS here. A parameter
  // keeps its dollar sign, as in `$t`.
  std::optional<std::string> connection_type;
  // Set only when more than one type is written, and then it repeats the first; a single type
  // leaves it empty.
  std::optional<std::vector<std::string>> connection_types;
  // Minimum and maximum, both inclusive. An exact count fills both, so `*3` is 3 and 3; an absent
  // minimum becomes 1, so `*..4` is 1 and 4. An absent maximum becomes 10, or the minimum where
  // that is larger: `*2..` is 2 and 10, while `*12..` is 12 and 12.
  Hops hops;
  // Tells a maximum taken from the text from one filled in, which the hop pair alone can't show.
  // An exact count such as `*3` counts as written.
  bool max_written;
  // Parameter names without the dollar sign, each with its zero-based place in the type list:
  // `:A|$t` gives t at 1.
  std::vector<std::pair<std::string, std::uint64_t>> type_params;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; a failing row then shows its pattern text.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.text; }

class PatternRelationship : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(PatternRelationship, ReadsDirectionTypesAndHops) {
  const EdgeCase& c = GetParam();
  const auto pattern = parse_pattern_text(c.text);
  // The streamed error is evaluated only on failure, and the ASSERT leaves the test before the
  // result is dereferenced.
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  // Node, edge, node: the count makes index 1 valid, and std::get throws if the element there is
  // not an edge.
  ASSERT_EQ(pattern->elements.size(), 3u);
  const auto& edge = std::get<EdgePattern>(pattern->elements[1].v);
  EXPECT_EQ(edge.direction, c.direction);
  EXPECT_EQ(edge.connection_type, c.connection_type);
  EXPECT_EQ(edge.connection_types, c.connection_types);
  EXPECT_EQ(edge.var_length, c.hops);
  EXPECT_EQ(edge.var_length_max_written, c.max_written);
  std::vector<std::pair<std::string, std::uint64_t>> params;
  // Flattened into pairs so that one comparison covers names, slots and their order.
  for (const ParamLabel& p : edge.type_params) params.emplace_back(p.param, p.slot);
  EXPECT_EQ(params, c.type_params);
  // These two flags have no column in the table: the same values are expected whatever the
  // direction, types or hops.
  EXPECT_TRUE(edge.needs_path_info);
  EXPECT_FALSE(edge.skip_target_type_check);
}

using D = EdgeDirection;
using Types = std::vector<std::string>;

// Direction is Both when neither end or both ends carry an arrowhead. GoogleTest needs distinct
// test names, so two labels must not become the same name through case_name.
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

// The message is compared whole, so a change of wording or punctuation in the parser has to be
// repeated here.
struct ErrorCase {
  std::string label;
  std::string text;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.text; }

class PatternError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PatternError, GivesTheFirstErrorText) {
  const auto pattern = parse_pattern_text(GetParam().text);
  ASSERT_FALSE(pattern.has_value());
  EXPECT_EQ(pattern.error(), GetParam().message);
}

// The reversed range quotes the bounds as written and suggests them swapped, `*3..1` becoming
// `*1..3`. The non-ASCII row expects the whole character in the message, not its first UTF-8 byte;
// the same letter is accepted inside backticks in the edge table.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternError,
    ::testing::Values(
        ErrorCase{"reversed range", "(a)-[*3..1]->(b)",
                  "Invalid variable-length range *3..1: minimum hop count (3) exceeds maximum (1). Use *1..3 instead."},
        ErrorCase{"negative count", "(a)-[*-1]->(b)",
                  "Invalid hop count -1 in variable-length path: hop counts must not be negative. Examples: *2, "
                  "*1..3, *..5, *1.."},
        ErrorCase{"no maximum after star dots", "(a)-[*..x]->(b)",
                  "Expected max hop count after '*..'. Example: *..3 means up to 3 hops"},
        ErrorCase{"missing end node", "(a)-[:R]->",
                  "Syntax error: expected '(', but reached end of pattern. Pattern may be incomplete."},
        ErrorCase{"non-ascii letter", "(straße)",
                  "Unexpected character 'ß' in pattern. Valid pattern syntax: (node)-[:EDGE]->(node). Use () for "
                  "nodes, [] for edges, : for types, {} for properties."},
        ErrorCase{"empty backtick identifier", "(``)", "Empty backtick identifier"},
        ErrorCase{"dollar without a name", "(a {x: $})", "Expected parameter name after '$'"},
        // A tokenizer error comes before any grammar error earlier in the text.
        ErrorCase{"tokenizer before grammar", "(a)<-->(b {x: #})",
                  "Unexpected character '#' in pattern. Valid pattern syntax: (node)-[:EDGE]->(node). Use () for "
                  "nodes, [] for edges, : for types, {} for properties."}),
    [](const auto& info) { return case_name(info.param.label); });

// `(a)` is already a complete pattern, so the parser must refuse the rest instead of ignoring it.
// The ending quotes the entire input, not just the leftover part.
TEST(PatternTrailingInput, NamesTheTokenAndTheWholeText) {
  const auto pattern = parse_pattern_text("(a) x");
  ASSERT_FALSE(pattern.has_value());
  EXPECT_TRUE(pattern.error().starts_with("unexpected trailing input after pattern: ")) << pattern.error();
  EXPECT_NE(pattern.error().find("x"), std::string::npos) << pattern.error();
  EXPECT_TRUE(pattern.error().ends_with(" (in (a) x)")) << pattern.error();
}

// End of input closes an open quote without an error. Escapes are still resolved on the way:
// backslash-quote gives a quote, backslash-t a tab, and a doubled backtick one literal backtick
// instead of a closing one.
TEST(PatternUnterminated, StringAndBacktickRunToTheEnd) {
  for (const auto& [text, kind, content] :
       {std::tuple{"'open \\'x", PatternTokenKind::StringLit, "open 'x"},
        std::tuple{"\"tab\\there", PatternTokenKind::StringLit, "tab\there"},
        std::tuple{"`open``x", PatternTokenKind::Identifier, "open`x"}}) {
    const auto tokens = tokenize_pattern_text(text);
    ASSERT_TRUE(tokens.has_value()) << text << ": " << tokens.error();
    // A single token shows that the open quote took in everything up to the end, spaces included.
    ASSERT_EQ(tokens->size(), 1u) << text;
    EXPECT_EQ(tokens->front().kind, kind) << text;
    EXPECT_EQ(tokens->front().text, content) << text;
  }
  // The grammar, not the tokenizer, then finds the pattern incomplete.
  const auto label = parse_pattern_text("(a:`open");
  ASSERT_FALSE(label.has_value());
  EXPECT_NE(label.error().find("reached end of pattern"), std::string::npos) << label.error();
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::testing
