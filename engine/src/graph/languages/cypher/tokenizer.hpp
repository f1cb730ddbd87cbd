#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::graph::languages::cypher {

// The token kinds in declared order: 52 keywords, then punctuation, operators and payload kinds.
enum class TokenKind : std::uint8_t {
  Match, Optional, Where, Return, With, Order, By, As, And, Or, Not, In, Is, Null, Nulls, Limit, Skip, Unwind,
  Union, Intersect, Except, All, Distinct, Create, Set, Delete, Detach, Merge, Remove, Foreach, On, Asc, Desc,
  StartsWith, EndsWith, Contains, Case, When, Then, Else, End, True, False, Exists, Explain, Profile, Call, Yield,
  Over, Partition, Having, Xor,
  Parameter, LParen, RParen, LBracket, RBracket, LBrace, RBrace, Colon, Comma, Dot, Semicolon, Dash, GreaterThan,
  LessThan, Star, DotDot, Equals, NotEquals, LessThanEquals, GreaterThanEquals, RegexMatch, Plus, Slash, Percent,
  Caret, Ampersand, Pipe, DoublePipe, Identifier, StringLit, IntLit, FloatLit, BlockCommentOpen,
};

inline constexpr std::size_t kKeywordCount = 52;

inline constexpr bool is_keyword(TokenKind kind) { return static_cast<std::size_t>(kind) < kKeywordCount; }

// One Cypher token. `text` holds the payload of Parameter, Identifier and StringLit; the numbers those of
// IntLit and FloatLit.
struct Token {
  TokenKind kind = TokenKind::Semicolon;
  std::string text;
  std::int64_t int_value = 0;
  double float_value = 0.0;

  static Token of(TokenKind kind) { return Token{kind, {}, 0, 0.0}; }
  static Token identifier(std::string name) { return Token{TokenKind::Identifier, std::move(name), 0, 0.0}; }
  static Token string_lit(std::string text) { return Token{TokenKind::StringLit, std::move(text), 0, 0.0}; }
  static Token parameter(std::string name) { return Token{TokenKind::Parameter, std::move(name), 0, 0.0}; }
  static Token int_lit(std::int64_t v) { return Token{TokenKind::IntLit, {}, v, 0.0}; }
  static Token float_lit(double v) { return Token{TokenKind::FloatLit, {}, 0, v}; }

  bool is(TokenKind k) const { return kind == k; }
  // Same kind and same payload: texts byte for byte, integers exactly, floats numerically (NaN equals nothing).
  bool eq(const Token& other) const;
};

struct PositionedToken {
  Token token;
  std::size_t position = 0;  // index of the first character, counted in Unicode scalar values
};

// The text a keyword token was written with, by its index in the token list.
struct WrittenKeyword {
  std::size_t token_index = 0;
  std::string text;
};

struct TokenList {
  std::vector<PositionedToken> tokens;
  std::vector<WrittenKeyword> written_keywords;
};

std::optional<TokenKind> keyword_token_of(std::string_view identifier);
// The lower-case keyword text of a keyword kind, or nothing.
std::optional<std::string_view> keyword_text(TokenKind kind);
// The variant name used by the structural rendering ("RParen", "IntLit").
std::string_view token_kind_name(TokenKind kind);

// How a token is named after "got" in messages.
std::string describe_token(const Token& token);
std::string describe_token_or_end(const Token* token);
// As describe_token, with the backtick hint for keywords.
std::string describe_found_token(const Token& token);
// The structural form: RParen, Identifier("n"), IntLit(5), FloatLit(1.0).
void append_token_structural(std::string& out, const Token& token);
std::string token_structural(const Token& token);
// The structural form of a token that may be missing: Some(RParen), or None at the end of the statement.
std::string optional_token_structural(const Token* token);

// Cuts one statement into tokens, or gives the message of its first lexical fault.
std::expected<TokenList, std::string> tokenize(std::string_view text);
std::expected<TokenList, std::string> tokenize_chars(std::u32string_view chars);

struct BacktickName {
  std::string name;
  std::size_t next = 0;  // index just after the closing backtick
};
std::expected<BacktickName, std::string> read_backtick_identifier(std::u32string_view chars, std::size_t start);

}  // namespace tessel::graph::languages::cypher
