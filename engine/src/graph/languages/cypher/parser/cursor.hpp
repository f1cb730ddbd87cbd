#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
  // Values read from inside patterns' property maps, by placeholder number. Each is shared with the read cache
  // below; the pattern that finally takes a value moves it out, leaving it empty, so values are never copied.
  using CapturedExpression = std::shared_ptr<std::optional<Expression>>;
  std::vector<CapturedExpression> inline_expressions;
  std::u32string source_chars;
  std::vector<std::size_t> token_positions;
  std::unordered_map<std::size_t, std::string> written_keywords;
  std::size_t pos = 0;
  std::size_t depth = 0;

  // Tokens consumed, counting every re-read of the same text: the work a parse did, read by tests and
  // benchmarks to show that nesting does not make the parser read text again and again.
  std::size_t consumed = 0;
  // The deepest counter reached and the number of nesting refusals since the current inline value read began:
  // they tell over which counters that read gives the same outcome.
  std::size_t peak_depth = 0;
  std::size_t limit_refusals = 0;

  // Inline pattern values already read, by the position of their first token. A pattern comprehension that
  // turns out to be a list, and a pattern predicate read again as a pattern, read the same tokens once more;
  // without this each nesting level would read its inner values again, which grows with a power of the depth.
  // The outcome of a read depends on the counter only through the nesting limit: a read that never met the
  // limit gives the same outcome from any counter at which its deepest step still fits; one that met it is
  // known for the counter it was read at, and a refusal by the limit also stands for every higher counter.
  struct CapturedValue {
    std::size_t end = 0;
    std::size_t depth = 0;  // the counter the value was read at
    std::size_t reach = 0;  // how far above `depth` the read raised the counter
    bool met_limit = false;
    CapturedExpression expression;  // null: the read failed with `error`; empty: a pattern took the value
    std::string error;

    bool holds_at(std::size_t counter) const {
      if (expression && !expression->has_value()) return false;
      return met_limit ? counter == depth : counter + reach <= kNestingLimit;
    }
  };
  std::unordered_map<std::size_t, CapturedValue> captured_values;
  // Reads that met the nesting limit, by position and counter.
  std::map<std::pair<std::size_t, std::size_t>, CapturedValue> captured_at_limit;
  // The name of every function call read, lower-cased, in reading order and with repeats. A read given up
  // for another reading of the same tokens keeps its names: the tokens of a call read as a call in any reading.
  std::vector<std::string> called_functions;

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
  void advance() {
    ++pos;
    ++consumed;
  }
  // Consumes the current token when it is of `kind`.
  bool accept(TokenKind kind) {
    if (!at(kind)) return false;
    advance();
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
// A name where nothing else can stand (a property key after `.`, a map key, a label or type after `:`): every
// keyword reads as a name there, as written.
ParseResult<std::string> expect_symbolic_name(TokenCursor& c, std::string_view what);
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
