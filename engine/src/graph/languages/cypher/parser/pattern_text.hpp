#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"

// The pattern language: the small text form into which MATCH, EXISTS and comprehension patterns are written
// back before they are read into `Pattern` records. It has its own tokenizer and no keywords.
namespace tessel::graph::languages::cypher {

enum class PatternTokenKind : std::uint8_t {
  LParen, RParen, LBracket, RBracket, LBrace, RBrace, Colon, Comma, Dash, GreaterThan, LessThan, Star, DotDot,
  Dot, Pipe, Identifier, StringLit, IntLit, FloatLit, BoolLit, Parameter,
};

struct PatternToken {
  PatternTokenKind kind = PatternTokenKind::LParen;
  std::string text;  // Identifier, StringLit, Parameter
  std::int64_t int_value = 0;
  double float_value = 0.0;
  bool bool_value = false;
};

std::string_view pattern_kind_description(PatternTokenKind kind);
std::string render_pattern_token(const PatternToken& token);

std::expected<std::vector<PatternToken>, std::string> tokenize_pattern_text(std::string_view text);

struct PatternCursor {
  std::vector<PatternToken> tokens;
  std::size_t pos = 0;
  const PatternToken* peek() const { return pos < tokens.size() ? &tokens[pos] : nullptr; }
  bool at(PatternTokenKind k) const { return pos < tokens.size() && tokens[pos].kind == k; }
};

std::expected<void, std::string> pattern_expect_token(PatternCursor& c, PatternTokenKind expected);
std::expected<NodePattern, std::string> parse_pattern_node(PatternCursor& c);
std::expected<PropertyMatchers, std::string> parse_pattern_properties(PatternCursor& c);

// Reads a whole pattern text: a node, then relationships and nodes alternately.
std::expected<Pattern, std::string> parse_pattern_text(std::string_view text);

}  // namespace tessel::graph::languages::cypher
