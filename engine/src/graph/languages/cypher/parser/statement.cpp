/*
 * Turns query text into a CypherQuery, or a lone condition into a Predicate, through one shared
 * front half: a length check, UTF-8 decoding, tokenizing and the refusal of block comments. A
 * single TokenCursor then passes by reference through the parsing steps. Those steps report
 * failure as a bare message, and the public functions place it at the cursor's position, so a
 * failing step must leave the cursor on the token to be pointed at. After a full statement parses,
 * its parameter names, call names and column display names are filled in from the tokens and the
 * finished clauses.
 */
#include "graph/languages/cypher/parser/statement.hpp"

#include <algorithm>
#include <vector>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Bounds the padding before the caret, so an error far along a very long line does not add as many
// spaces again to the message. Beyond it the caret stops under column 65536 while the reported
// column stays exact.
constexpr std::size_t kMaxCaretIndent = 65535;

// The longest statement text parsed, in bytes. Parsing holds several copies of the text's contents (its
// characters, tokens and the syntax tree, some hundreds of bytes per list element), so a text far beyond
// any written query would cost gigabytes before anything runs; such a text is refused before it is read.
constexpr std::size_t kMaxStatementBytes = std::size_t{4} << 20;

// The byte figure follows kMaxStatementBytes, but "4 MiB" is spelled out in the text and has to be
// changed along with it.
std::string statement_too_long_message(std::size_t bytes) {
  return "Statement is " + std::to_string(bytes) + " bytes long; a statement may hold at most " +
         std::to_string(kMaxStatementBytes) +
         " bytes (4 MiB). Split the work into several statements, or shorten the literal lists it spells out.";
}

// Tells the user which forms is_constant_instant accepts, so the two must change together.
constexpr std::string_view kConstantInstantForms =
    "a quoted ISO date or datetime, $param, date('\u2026'), date($param), datetime('\u2026'), datetime($param), "
    "localdatetime('\u2026'), localdatetime($param), or date() for today (UTC)";

// Judges the shape alone: the contents of a string are not read as a date here, so date('abc')
// passes. A nested call such as date(date()) fails, because an argument must be a string literal
// or a parameter.
bool is_constant_instant(const Expression& e) {
  if (const auto* lit = e.as<expr::Literal>()) return lit->value.kind() == datatypes::ValueKind::String;
  if (e.as<expr::Parameter>()) return true;
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr || call->distinct) return false;
  // The one form without arguments; datetime() falls through to the size check below and is
  // refused.
  if (ascii_iequals(call->name, "date") && call->args.empty()) return true;
  if (call->args.size() != 1) return false;
  if (!ascii_iequals(call->name, "date") && !ascii_iequals(call->name, "datetime") &&
      !ascii_iequals(call->name, "localdatetime")) {
    return false;
  }
  const Expression& arg = call->args.front();
  const auto* lit = arg.as<expr::Literal>();
  return (lit && lit->value.kind() == datatypes::ValueKind::String) || arg.as<expr::Parameter>();
}

struct Prefix {
  bool explain = false;
  bool profile = false;
  std::optional<StatementContext> context;
};

// Reads the mode word and the FOR context in either order, at most one of each, and stops at the
// first token that is neither, leaving it for the body parser.
ParseResult<Prefix> parse_prefix(TokenCursor& c) {
  Prefix p;
  bool seen_mode = false;
  while (!c.at_end()) {
    const Token& t = *c.peek();
    if (t.kind == TokenKind::Explain || t.kind == TokenKind::Profile) {
      if (seen_mode) return std::unexpected("A statement takes one EXPLAIN or PROFILE");
      seen_mode = true;
      (t.kind == TokenKind::Explain ? p.explain : p.profile) = true;
      c.advance();
      continue;
    }
    // FOR has no token kind of its own here; it is recognized as an identifier by its spelling.
    if (!is_identifier_word(&t, "FOR")) break;
    // Checked before advancing, so the caret lands on the second FOR.
    if (p.context) return std::unexpected("A statement takes one FOR <axis> AS OF context; this one has two");
    c.advance();
    const Token* axis = c.peek();
    if (axis == nullptr || axis->kind != TokenKind::Identifier) {
      return std::unexpected("Expected a time axis after FOR (FOR VALID_TIME AS OF <instant>), got " +
                             describe_token_or_end(axis));
    }
    StatementContext context;
    context.axis = axis->text;
    c.advance();
    if (c.accept(TokenKind::All)) {
      // instant All
    } else if (c.accept(TokenKind::As)) {
      if (auto st = expect_keyword_word(c, "OF", "FOR <axis> AS OF <instant>"); !st) {
        return std::unexpected(std::move(st.error()));
      }
      const std::size_t operand_start = c.pos;
      auto instant = parse_additive(c);
      if (!instant) return std::unexpected(std::move(instant.error()));
      if (!is_constant_instant(*instant)) {
        // The operand has already been consumed, so the cursor goes back to its start; for AS OF 1
        // + 2 the caret then points at the 1 and not past the 2.
        c.pos = operand_start;
        return std::unexpected("FOR " + context.axis + " AS OF takes a constant instant: " +
                               std::string(kConstantInstantForms));
      }
      context.instant.as_of = std::move(*instant);
    } else {
      return std::unexpected("Expected AS OF or ALL after FOR " + context.axis + ", got " +
                             describe_token_or_end(c.peek()));
    }
    p.context = std::move(context);
  }
  // Set after the loop because a mode word may follow the context. In FOR VALID_TIME AS OF $t
  // EXPLAIN MATCH ..., the tokens before MATCH are 0 to 5, so body_start is 6.
  if (p.context) p.context->body_start = c.pos;
  return p;
}

// Display names of the result columns whose written text differs from the generated name.
void fill_column_display(CypherQuery& q) {
  for (const auto& clause : q.clauses) {
    const auto* r = clause.as<ReturnClause>();
    if (r == nullptr) continue;
    for (const auto& item : r->items) {
      if (!item.display) continue;
      std::string generated = format_expression(item.expression);
      if (generated != *item.display) q.column_display.emplace_back(std::move(generated), *item.display);
    }
    // The first RETURN clause settles the column names; later clauses are not looked at.
    return;
  }
}

// The leading EXPLAIN and PROFILE are skipped whatever their number, so a text that repeats them (and fails to
// parse for it) still tells whether a FOR follows.
bool opens_with_context_of(const std::vector<Token>& tokens) {
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::Explain || t.kind == TokenKind::Profile) continue;
    return is_identifier_word(&t, "FOR");
  }
  return false;
}

// The parameters the tokens name, once each in first-use order.
std::vector<std::string> parameter_names_of(const std::vector<Token>& tokens) {
  std::vector<std::string> names;
  for (const Token& t : tokens) {
    if (t.kind != TokenKind::Parameter) continue;
    if (std::find(names.begin(), names.end(), t.text) == names.end()) names.push_back(t.text);
  }
  return names;
}

// The identifiers followed by an opening parenthesis, as written, once each in first-use order.
std::vector<std::string> written_call_names_of(const std::vector<Token>& tokens) {
  std::vector<std::string> names;
  // Written as k + 1 < size so that an empty token list does not wrap the unsigned subtraction
  // size - 1.
  for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
    if (!tokens[k].is(TokenKind::Identifier) || !tokens[k + 1].is(TokenKind::LParen)) continue;
    if (std::find(names.begin(), names.end(), tokens[k].text) == names.end()) names.push_back(tokens[k].text);
  }
  return names;
}

error::EngineError syntax_error_at(const TokenCursor& c, std::string_view text, std::string message) {
  const std::size_t p = c.pos < c.token_positions.size() ? c.token_positions[c.pos] : c.source_chars.size();
  std::uint64_t line = 1;
  std::uint64_t col = 1;
  for (std::size_t k = 0; k < p; ++k) {
    if (c.source_chars[k] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return error::variant::CypherSyntax{render_syntax_error(text, message, line, col), line, col};
}

// The cursor over a text's tokens; a text too long or that does not tokenize has none.
std::expected<TokenCursor, error::EngineError> cursor_of(std::string_view text) {
  // Measured in bytes before decoding, so an oversized text costs no further memory.
  if (text.size() > kMaxStatementBytes)
    return std::unexpected(error::variant::CypherSyntax{statement_too_long_message(text.size()), std::nullopt, std::nullopt});
  std::u32string chars = decode_utf8(text);
  auto tokens = tokenize_chars(chars);
  if (!tokens) return std::unexpected(error::variant::CypherSyntax{std::move(tokens.error()), std::nullopt, std::nullopt});
  TokenCursor c = TokenCursor::from(std::move(*tokens), std::move(chars));
  return c;
}

// Refuses the first block comment, at its place.
std::expected<void, error::EngineError> refuse_block_comments(TokenCursor& c, std::string_view text) {
  // Scans all tokens before parsing starts, so a block comment is reported ahead of a syntax error
  // that stands earlier in the text. The cursor moves only on failure.
  for (std::size_t k = 0; k < c.tokens.size(); ++k) {
    if (c.tokens[k].kind == TokenKind::BlockCommentOpen) {
      c.pos = k;
      return std::unexpected(
          syntax_error_at(c, text, "Block comments (/* ... */) are not supported; use a // line comment instead"));
    }
  }
  return {};
}

}  // namespace

std::string render_syntax_error(std::string_view text, std::string_view message, std::uint64_t line, std::uint64_t col) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(start, end - start);
    // Drops the carriage return of a CRLF line ending, which would otherwise be copied into the
    // message.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(l);
    start = end + 1;
  }
  std::string out(message);
  if (line < 1 || line > lines.size()) return out;
  const std::string_view source = lines[line - 1];
  std::size_t caret = col > 0 ? col - 1 : 0;
  // A column past the line's end puts the caret just after its last byte.
  caret = std::min<std::size_t>(caret, source.size());
  caret = std::min(caret, kMaxCaretIndent);
  out += "\n   ";
  out += source;
  out += "\n   ";
  out.append(caret, ' ');
  out += '^';
  return out;
}

std::expected<Predicate, error::EngineError> parse_condition(std::string_view text) {
  auto cursor = cursor_of(text);
  if (!cursor) return std::unexpected(std::move(cursor.error()));
  TokenCursor& c = *cursor;
  if (auto ok = refuse_block_comments(c, text); !ok) return std::unexpected(std::move(ok.error()));
  auto condition = parse_predicate(c);
  if (!condition) return std::unexpected(syntax_error_at(c, text, std::move(condition.error())));
  // Without this check, text after a complete condition would be silently ignored: n.age > 3
  // RETURN n is refused at RETURN.
  if (const Token* rest = c.peek())
    return std::unexpected(syntax_error_at(c, text, "Unexpected token after the condition: " + describe_token(*rest)));
  return std::move(*condition);
}

std::expected<CypherQuery, error::EngineError> parse_statement(std::string_view text) {
  ParseWork work;
  return parse_statement(text, work);
}

// Fills `work` as it goes, so a failed parse still reports what it did. When the text is too long
// or does not tokenize, `work` keeps the values the caller passed in.
std::expected<CypherQuery, error::EngineError> parse_statement(std::string_view text, ParseWork& work) {
  auto cursor = cursor_of(text);
  if (!cursor) return std::unexpected(std::move(cursor.error()));
  TokenCursor& c = *cursor;
  work.tokens = c.tokens.size();
  work.opens_with_context = opens_with_context_of(c.tokens);
  if (auto ok = refuse_block_comments(c, text); !ok) return std::unexpected(std::move(ok.error()));
  auto prefix = parse_prefix(c);
  // Stored before the error check, and again after the body, so that the count is there whichever
  // step fails.
  work.consumed = c.consumed;
  if (!prefix) return std::unexpected(syntax_error_at(c, text, std::move(prefix.error())));
  auto body = parse_query_body(c, prefix->explain, prefix->profile);
  work.consumed = c.consumed;
  if (!body) return std::unexpected(syntax_error_at(c, text, std::move(body.error())));
  body->context = std::move(prefix->context);
  // Taken from the whole token list, prefix included, so the $t of AS OF $t is listed too.
  body->parameter_names = parameter_names_of(c.tokens);
  body->written_call_names = written_call_names_of(c.tokens);
  // Appends the names gathered on the cursor after those the body already holds, skipping repeats
  // and keeping their order.
  for (std::string& name : c.called_functions)
    if (std::find(body->called_functions.begin(), body->called_functions.end(), name) == body->called_functions.end())
      body->called_functions.push_back(std::move(name));
  fill_column_display(*body);
  return std::move(*body);
}

}  // namespace tessel::graph::languages::cypher
