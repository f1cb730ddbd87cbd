#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"

// The grammar of path patterns. MATCH, EXISTS and comprehension patterns are read from the statement's own
// tokens, narrowed to the few kinds a pattern knows (keywords in a name's place arrive as names); a value the
// pattern grammar cannot express arrives as an inline-value token, read beforehand by the expression parser.
namespace tessel::graph::languages::cypher {

enum class PatternTokenKind : std::uint8_t {
  LParen, RParen, LBracket, RBracket, LBrace, RBrace, Colon, Comma, Dash, GreaterThan, LessThan, Star, DotDot,
  Dot, Pipe, Identifier, StringLit, IntLit, FloatLit, BoolLit, Parameter, InlineValue,
};

struct PatternToken {
  PatternTokenKind kind = PatternTokenKind::LParen;
  std::string text;  // Identifier, StringLit, Parameter
  std::int64_t int_value = 0;  // IntLit; InlineValue: the slot among the statement's inline expressions
  double float_value = 0.0;
  bool bool_value = false;
};

// Where an inline value goes once the pattern is kept: the property `key` of element `element`.
struct InlineValueSlot {
  std::size_t element = 0;
  std::string key;
  std::size_t expression = 0;  // index among the statement's inline expressions
};

// A read pattern whose inline values are still in the statement's list, so that a caller may yet give the
// pattern up and read its tokens as something else; the matchers at the slots are placeholders until then.
struct CollectedPattern {
  Pattern pattern;
  std::vector<InlineValueSlot> inline_values;
};

// Reads a whole pattern: a node, then relationships and nodes alternately, to the last token.
std::expected<CollectedPattern, std::string> parse_pattern_tokens(const std::vector<PatternToken>& tokens);

}  // namespace tessel::graph::languages::cypher
