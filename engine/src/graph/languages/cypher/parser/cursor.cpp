/*
 * Turns a token list into the cursor that the parse functions walk, and gives them shared helpers
 * for matching tokens and names. The helpers look at the current token first and report failure as
 * message text; some consume the token even when they fail. The name helpers differ in which
 * keywords they take as names, and they return the spelling from the query where one was recorded.
 * The cursor also carries the nesting depth, which callers raise here and restore themselves.
 */
#include "graph/languages/cypher/parser/cursor.hpp"

namespace tessel::graph::languages::cypher {

// Splits the list into two vectors that share one index, so entry i of `token_positions` belongs
// to entry i of `tokens`. Keyword spellings are keyed by that same index.
TokenCursor TokenCursor::from(TokenList list, std::u32string chars) {
  TokenCursor c;
  c.tokens.reserve(list.tokens.size());
  c.token_positions.reserve(list.tokens.size());
  for (auto& t : list.tokens) {
    c.tokens.push_back(std::move(t.token));
    c.token_positions.push_back(t.position);
  }
  for (auto& w : list.written_keywords) c.written_keywords.emplace(w.token_index, std::move(w.text));
  c.source_chars = std::move(chars);
  return c;
}

const std::string* TokenCursor::written_keyword(std::size_t index) const {
  const auto it = written_keywords.find(index);
  return it == written_keywords.end() ? nullptr : &it->second;
}

std::string nesting_message() {
  return "Expression nesting exceeds " + std::to_string(kNestingLimit) +
         " levels; simplify the query. Long chains of OR'd equality tests are the usual cause and nest one level "
         "per term \u2014 rewrite `x = a OR x = b OR ...` as `x IN [a, b, ...]`, which nests one level however "
         "many values the list holds.";
}

// Raises the depth but does not lower it: the caller saves `depth` beforehand and puts it back, as
// `parse_call_subquery` does. A refusal leaves the depth unchanged, and `peak_depth` keeps the
// highest level reached.
ParseStatus nesting_step(TokenCursor& c) {
  if (c.depth >= kNestingLimit) {
    ++c.limit_refusals;
    return std::unexpected(nesting_message());
  }
  ++c.depth;
  if (c.depth > c.peak_depth) c.peak_depth = c.depth;
  return {};
}

// Compares with ASCII case ignored, so `csv` matches "CSV". Checking the sizes first keeps the
// loop in bounds, and a null token is simply no match.
bool is_identifier_word(const Token* token, std::string_view word) {
  if (token == nullptr || token->kind != TokenKind::Identifier || token->text.size() != word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char a = token->text[k];
    char b = word[k];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

ParseStatus expect_token(TokenCursor& c, const Token& expected) {
  const Token* t = c.peek();
  if (t != nullptr && t->eq(expected)) {
    c.advance();
    return {};
  }
  if (t == nullptr) return std::unexpected("Expected " + token_structural(expected) + ", but reached end of query");
  return std::unexpected("Expected " + token_structural(expected) + ", found " + token_structural(*t));
}

ParseStatus expect_kind(TokenCursor& c, TokenKind kind) { return expect_token(c, Token::of(kind)); }

bool keyword_usable_as_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::Match:
    case TokenKind::Optional:
    case TokenKind::Where:
    case TokenKind::Return:
    case TokenKind::With:
    case TokenKind::And:
    case TokenKind::Or:
    case TokenKind::Nulls:
    case TokenKind::Limit:
    case TokenKind::Skip:
    case TokenKind::Unwind:
    case TokenKind::Case:
    case TokenKind::When:
    case TokenKind::Then:
    case TokenKind::Else:
    case TokenKind::End:
    case TokenKind::Exists: return false;
    // Punctuation and literals also arrive here, and `is_keyword` turns them down.
    default: return is_keyword(kind);
  }
}

namespace {
std::string upper_keyword(TokenKind kind) { return describe_token(Token::of(kind)); }
}  // namespace

ParseResult<std::string> parser_expect(TokenCursor& c, std::string_view what) {
  // The index is taken before the cursor moves because recorded spellings are looked up by it. The
  // token is consumed even when the call then fails.
  const std::size_t index = c.pos;
  const Token* t = c.peek();
  c.advance();
  if (t == nullptr) return std::unexpected("Expected " + std::string(what));
  if (t->kind == TokenKind::Identifier) return t->text;
  if (keyword_usable_as_name(t->kind)) {
    if (const std::string* written = c.written_keyword(index)) return *written;
    return upper_keyword(t->kind);
  }
  return std::unexpected("Expected " + std::string(what) + ", got " + describe_found_token(*t));
}

ParseResult<std::string> expect_symbolic_name(TokenCursor& c, std::string_view what) {
  const std::size_t index = c.pos;
  const Token* t = c.peek();
  // Catches keywords ahead of `parser_expect`, so MATCH or WHERE, which that function refuses, can
  // serve as a name here. Other tokens go on to it with the cursor unmoved.
  if (t != nullptr && t->kind != TokenKind::Identifier && keyword_text(t->kind)) {
    c.advance();
    if (const std::string* written = c.written_keyword(index)) return *written;
    return upper_keyword(t->kind);
  }
  return parser_expect(c, what);
}

ParseResult<NameOrParameter> expect_name_or_parameter(TokenCursor& c, std::string_view what) {
  if (const Token* t = c.peek(); t != nullptr && t->kind == TokenKind::Parameter) {
    c.advance();
    // For `$x` the name is "$x" and the parameter "x"; a plain name leaves the second member
    // empty.
    return NameOrParameter{"$" + t->text, t->text};
  }
  auto name = expect_symbolic_name(c, what);
  if (!name) return std::unexpected(std::move(name.error()));
  return NameOrParameter{std::move(*name), std::nullopt};
}

ParseResult<std::string> expect_alias_name(TokenCursor& c) {
  const std::size_t index = c.pos;
  const Token* t = c.peek();
  c.advance();
  if (t == nullptr) return std::unexpected("Expected alias name after AS");
  if (t->kind == TokenKind::Identifier) return t->text;
  // Any token with a keyword text may be an alias, including those `keyword_usable_as_name`
  // refuses.
  if (const auto kw = keyword_text(t->kind)) {
    if (const std::string* written = c.written_keyword(index)) return *written;
    return std::string(*kw);
  }
  return std::unexpected("Expected alias name after AS, got " + describe_token(*t));
}

ParseStatus expect_keyword_word(TokenCursor& c, std::string_view word, std::string_view context) {
  if (is_identifier_word(c.peek(), word)) {
    c.advance();
    return {};
  }
  return std::unexpected("Expected " + std::string(word) + " in " + std::string(context) + ", got " +
                         describe_token_or_end(c.peek()));
}

bool accept_field_terminator(TokenCursor& c) {
  if (!is_identifier_word(c.peek(), "FIELDTERMINATOR")) return false;
  c.advance();
  return true;
}

bool at_load_csv(const TokenCursor& c) {
  return is_identifier_word(c.peek(), "LOAD") && is_identifier_word(c.peek_at(1), "CSV");
}

bool at_nodetach_delete(const TokenCursor& c) {
  return is_identifier_word(c.peek(), "NODETACH") && c.at_ahead(1, TokenKind::Delete);
}

// These words are plain identifiers to the tokenizer, so this is worth asking just where a clause
// may start. NODETACH counts when DELETE follows it.
bool at_soft_clause_keyword(const TokenCursor& c) {
  const Token* t = c.peek();
  if (is_identifier_word(t, "FILTER") || is_identifier_word(t, "FINISH") || is_identifier_word(t, "OFFSET") ||
      is_identifier_word(t, "INSERT")) {
    return true;
  }
  return at_nodetach_delete(c);
}

}  // namespace tessel::graph::languages::cypher
