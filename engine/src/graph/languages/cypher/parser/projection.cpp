// RETURN, WITH, ORDER BY, UNWIND and YIELD lists.
#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Decides what is trimmed from both ends of an item's display text; spaces inside the text stay.
bool is_unicode_space(char32_t ch) {
  return ch == ' ' || (ch >= 0x09 && ch <= 0x0D) || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
         (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
         ch == 0x3000;
}

// The item's text as written, from its first token up to the token after it, line comments removed.
std::optional<std::string> display_text(const TokenCursor& c, std::size_t first, std::size_t after) {
  const auto& chars = c.source_chars;
  // Token positions index `source_chars`, which holds whole code points, so the arithmetic below
  // never splits a character. A parameter's position may lie just past its `$` or `$(`, and a
  // quoted name's past its backquote; the start then steps back so that the opening characters are
  // shown too.
  std::size_t start = c.token_positions[first];
  const TokenKind kind = c.tokens[first].kind;
  if (kind == TokenKind::Parameter) {
    if (start >= 2 && chars[start - 1] == '(' && chars[start - 2] == '$') start -= 2;
    else if (start >= 1 && chars[start - 1] == '$') start -= 1;
  } else if (kind == TokenKind::Identifier && start >= 1 && chars[start - 1] == '`') {
    start -= 1;
  }
  // The text runs to the start of the next token, which takes in closing quotes or brackets; with
  // no next token it runs to the end of the source.
  const std::size_t end = after < c.token_positions.size() ? c.token_positions[after] : chars.size();
  std::u32string text;
  // The quote character now open, or 0 outside quotes. It keeps a `//` within a string: 'a//b' is
  // copied whole.
  char32_t quote = 0;
  for (std::size_t k = start; k < end; ++k) {
    const char32_t ch = chars[k];
    if (quote != 0) {
      text.push_back(ch);
      // A backslash takes the next character with it, so the inner quote of 'it\'s' does not close
      // the string. Within backquotes a backslash is an ordinary character.
      if (ch == '\\' && quote != '`' && k + 1 < end) {
        text.push_back(chars[++k]);
      } else if (ch == quote) {
        quote = 0;
      }
      continue;
    }
    if (ch == '/' && k + 1 < end && chars[k + 1] == '/') {
      while (k < end && chars[k] != '\n') ++k;
      // The newline that ends the comment is kept, so the words before and after it do not run
      // together.
      if (k < end) text.push_back(chars[k]);
      continue;
    }
    if (ch == '\'' || ch == '"' || ch == '`') quote = ch;
    text.push_back(ch);
  }
  std::size_t lo = 0;
  std::size_t hi = text.size();
  while (lo < hi && is_unicode_space(text[lo])) ++lo;
  while (hi > lo && is_unicode_space(text[hi - 1])) --hi;
  if (lo == hi) return std::nullopt;
  return encode_utf8(std::u32string_view(text).substr(lo, hi - lo));
}

// Reads an expression with an optional alias. Source text is recorded only when there is no alias;
// after the expression the cursor stands on the token that ends the item, which gives
// `display_text` its end.
ParseResult<ReturnItem> parse_return_item(TokenCursor& c) {
  const std::size_t first = c.pos;
  auto e = parse_expression(c);
  if (!e) return std::unexpected(std::move(e.error()));
  ReturnItem item{std::move(*e), std::nullopt, std::nullopt};
  if (c.accept(TokenKind::As)) {
    auto alias = expect_alias_name(c);
    if (!alias) return std::unexpected(std::move(alias.error()));
    item.alias = std::move(*alias);
  } else {
    item.display = display_text(c, first, c.pos);
  }
  return item;
}

ParseResult<std::vector<ReturnItem>> parse_return_items(TokenCursor& c) {
  std::vector<ReturnItem> items;
  while (true) {
    auto item = parse_return_item(c);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
    if (!c.accept(TokenKind::Comma)) break;
  }
  // Names are compared by alias or by formatted expression, not by display text. `RETURN n.a, n.a`
  // is refused, as is `RETURN n.a AS x, n.b AS x`; a single item cannot clash, so no set is built
  // for it.
  if (items.size() >= 2) {
    // The first item whose name an earlier item already has is the one reported.
    hashing::FlatHashSet<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items) {
      std::string name = item_column_name(item);
      if (names.contains(name)) {
        return std::unexpected("Multiple result columns with the same name are not supported: '" + name +
                               "' (rename one with AS)");
      }
      names.insert(std::move(name));
    }
  }
  return items;
}

}  // namespace

// The duplicate check above relies on this name, which is built from the parsed expression and so
// does not depend on `display`.
std::string item_column_name(const ReturnItem& item) {
  return item.alias ? *item.alias : format_expression(item.expression);
}

ParseResult<ReturnClause> parse_return_body(TokenCursor& c) {
  ReturnClause r;
  r.distinct = c.accept(TokenKind::Distinct);
  auto items = parse_return_items(c);
  if (!items) return std::unexpected(std::move(items.error()));
  r.items = std::move(*items);
  if (c.accept(TokenKind::Having)) {
    auto p = parse_predicate(c);
    if (!p) return std::unexpected(std::move(p.error()));
    r.having = std::move(*p);
  }
  return r;
}

// HAVING and WHERE both end up in `where_clause`, so later steps cannot tell which was written. At
// most one of them is read; a second stays at the cursor for the caller.
ParseResult<WithClause> parse_with_body(TokenCursor& c) {
  WithClause w;
  w.distinct = c.accept(TokenKind::Distinct);
  auto items = parse_return_items(c);
  if (!items) return std::unexpected(std::move(items.error()));
  w.items = std::move(*items);
  if (c.accept(TokenKind::Having) || c.accept(TokenKind::Where)) {
    auto p = parse_predicate(c);
    if (!p) return std::unexpected(std::move(p.error()));
    w.where_clause = WhereClause{std::move(*p)};
  }
  return w;
}

// Starts at BY and needs at least one item; a comma must be followed by another.
ParseResult<OrderByClause> parse_order_by_body(TokenCursor& c) {
  if (auto st = expect_kind(c, TokenKind::By); !st) return std::unexpected(std::move(st.error()));
  OrderByClause o;
  while (true) {
    auto item = parse_order_item(c);
    if (!item) return std::unexpected(std::move(item.error()));
    o.items.push_back(std::move(*item));
    if (!c.accept(TokenKind::Comma)) break;
  }
  return o;
}

// The alias is required, unlike in RETURN: `[1, 2] AS x` is accepted, `[1, 2]` alone is an error.
ParseResult<UnwindClause> parse_unwind_body(TokenCursor& c) {
  auto e = parse_expression(c);
  if (!e) return std::unexpected(std::move(e.error()));
  if (auto st = expect_kind(c, TokenKind::As); !st) return std::unexpected(std::move(st.error()));
  auto alias = expect_alias_name(c);
  if (!alias) return std::unexpected(std::move(alias.error()));
  return UnwindClause{std::move(*e), std::move(*alias)};
}

namespace {
constexpr std::string_view kYieldStarAlone =
    "YIELD * cannot be combined with named columns or an alias; write YIELD * alone, or list the columns you want";
}

// Reads named columns only. A `*` is refused in first place as well as after a comma, so a lone
// star has to be handed to `expand_yield_star` instead.
ParseResult<std::vector<YieldItem>> parse_yield_items(TokenCursor& c) {
  std::vector<YieldItem> items;
  while (true) {
    const Token* t = c.peek();
    if (t != nullptr && t->kind == TokenKind::Star) return std::unexpected(std::string(kYieldStarAlone));
    // A null token means the input has ended, as after a trailing comma; it is tested before
    // `kind` is read.
    if (t == nullptr || t->kind != TokenKind::Identifier) {
      return std::unexpected("Expected column name in YIELD, got " +
                             (t ? describe_found_token(*t) : std::string("end of input")));
    }
    YieldItem item{t->text, std::nullopt};
    c.advance();
    if (c.accept(TokenKind::As)) {
      auto alias = expect_alias_name(c);
      if (!alias) return std::unexpected(std::move(alias.error()));
      item.alias = std::move(*alias);
    }
    items.push_back(std::move(item));
    if (!c.accept(TokenKind::Comma)) break;
  }
  return items;
}

// A known procedure yields all its columns, in catalogue order; an unknown one keeps the single column "*",
// left for execution to report.
ParseResult<std::vector<YieldItem>> expand_yield_star(TokenCursor& c, std::string_view procedure_name) {
  // Steps over the star, on which the cursor must stand at entry.
  c.advance();
  if (c.at(TokenKind::Comma) || c.at(TokenKind::As)) return std::unexpected(std::string(kYieldStarAlone));
  std::string_view name = procedure_name;
  // The optional `tessel.` prefix, seven characters in any ASCII case, is dropped for the lookup
  // only; the caller's name is not changed.
  if (name.size() >= 7 && ascii_iequals(name.substr(0, 7), "tessel.")) name.remove_prefix(7);
  const ProcedureNames* entry = lookup_procedure(name);
  if (entry == nullptr) return std::vector<YieldItem>{YieldItem{"*", std::nullopt}};
  std::vector<YieldItem> items;
  items.reserve(entry->yield_columns.size());
  for (const auto column : entry->yield_columns) items.push_back(YieldItem{std::string(column), std::nullopt});
  return items;
}

}  // namespace tessel::graph::languages::cypher
