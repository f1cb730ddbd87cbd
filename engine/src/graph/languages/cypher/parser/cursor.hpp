#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/tokenizer.hpp"

namespace tessel::graph::languages::cypher {

template <typename T>
using ParseResult = std::expected<T, std::string>;
using ParseStatus = std::expected<void, std::string>;

inline constexpr std::size_t kNestingLimit = 512;

// The parser cursor of one statement: its tokens, where the parse stands and how deep expressions nest.
struct TokenCursor {
  std::vector<Token> tokens;
  std::vector<Expression> inline_expressions;
  std::u32string source_chars;
  std::vector<std::size_t> token_positions;
  std::unordered_map<std::size_t, std::string> written_keywords;
  std::size_t pos = 0;
  std::size_t depth = 0;

  // Inline pattern values already read, by the position of their first token. A pattern comprehension that
  // turns out to be a list is read again from the same tokens; without this each nesting level would read its
  // inner values twice, which is exponential in the depth.
  struct CapturedValue {
    std::size_t end = 0;
    std::size_t depth = 0;  // the counter it was read at: a success holds at any lower counter, a failure at
                            // any higher one
    std::optional<Expression> expression;  // absent: the read failed with `error`
    std::string error;
  };
  std::unordered_map<std::size_t, CapturedValue> captured_values;

  static TokenCursor from(TokenList list, std::u32string chars);

  const Token* peek() const { return pos < tokens.size() ? &tokens[pos] : nullptr; }
  const Token* peek_at(std::size_t ahead) const {
    return pos + ahead < tokens.size() ? &tokens[pos + ahead] : nullptr;
  }
  bool at(TokenKind kind) const { return pos < tokens.size() && tokens[pos].kind == kind; }
  bool at_ahead(std::size_t ahead, TokenKind kind) const {
    return pos + ahead < tokens.size() && tokens[pos + ahead].kind == kind;
  }
  bool at_end() const { return pos >= tokens.size(); }
  void advance() { ++pos; }
  // Consumes the current token when it is of `kind`.
  bool accept(TokenKind kind) {
    if (!at(kind)) return false;
    ++pos;
    return true;
  }

  struct Mark {
    std::size_t pos;
    std::size_t depth;
    std::size_t inline_count;
  };
  Mark mark() const { return Mark{pos, depth, inline_expressions.size()}; }
  void restore(const Mark& m) {
    pos = m.pos;
    depth = m.depth;
    inline_expressions.resize(m.inline_count);
  }

  // The keyword at `index` as the statement wrote it, if recorded.
  const std::string* written_keyword(std::size_t index) const;
};

std::string nesting_message();
// One nesting step: fails at the limit, else raises the counter.
ParseStatus nesting_step(TokenCursor& c);

bool is_identifier_word(const Token* token, std::string_view word);  // ASCII case ignored

ParseStatus expect_token(TokenCursor& c, const Token& expected);
ParseStatus expect_kind(TokenCursor& c, TokenKind kind);
ParseResult<std::string> parser_expect(TokenCursor& c, std::string_view what);
struct NameOrParameter {
  std::string text;
  std::optional<std::string> param;
};
ParseResult<NameOrParameter> expect_name_or_parameter(TokenCursor& c, std::string_view what);
ParseResult<std::string> expect_alias_name(TokenCursor& c);
ParseStatus expect_keyword_word(TokenCursor& c, std::string_view word, std::string_view context);
bool accept_field_terminator(TokenCursor& c);
bool at_load_csv(const TokenCursor& c);
bool at_nodetach_delete(const TokenCursor& c);
bool at_soft_clause_keyword(const TokenCursor& c);
// Whether a keyword may serve as a name where `parser_expect` reads one.
bool keyword_usable_as_name(TokenKind kind);

}  // namespace tessel::graph::languages::cypher
