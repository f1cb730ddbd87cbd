// MATCH clauses and the pattern services of the expression parser. A path pattern is read once, from the
// statement's tokens: the collector narrows them to the kinds the pattern grammar knows (a keyword in a name's
// place becomes a name) and hands a value that grammar cannot express to the expression parser, leaving an
// inline-value token in its place; the value moves into the pattern once the pattern is kept.
#include <algorithm>

#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/pattern_grammar.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher {

namespace {

using PK = PatternTokenKind;

// PatternToken is filled by position: kind, text, integer, float, boolean. Slots a kind does not
// use get neutral values.
PatternToken pattern_punct(PK kind) { return PatternToken{kind, {}, 0, 0.0, false}; }
PatternToken pattern_name(std::string text) { return PatternToken{PK::Identifier, std::move(text), 0, 0.0, false}; }

// Keywords that may serve as a name wherever the collector meets them inside a pattern, even as a
// variable: `(order)` reads like `(x)`. Any other keyword becomes a name only where
// in_name_place() allows it.
bool keyword_piece_kind(TokenKind k) {
  switch (k) {
    case TokenKind::Order:
    case TokenKind::By:
    case TokenKind::As:
    case TokenKind::Not:
    case TokenKind::In:
    case TokenKind::Is:
    case TokenKind::Union:
    case TokenKind::Intersect:
    case TokenKind::Except:
    case TokenKind::All:
    case TokenKind::Distinct:
    case TokenKind::Create:
    case TokenKind::Set:
    case TokenKind::Delete:
    case TokenKind::Detach:
    case TokenKind::Merge:
    case TokenKind::Remove:
    case TokenKind::Foreach:
    case TokenKind::On:
    case TokenKind::Asc:
    case TokenKind::Desc:
    case TokenKind::StartsWith:
    case TokenKind::EndsWith:
    case TokenKind::Contains:
    case TokenKind::Explain:
    case TokenKind::Profile:
    case TokenKind::Call:
    case TokenKind::Yield:
    case TokenKind::Over:
    case TokenKind::Partition:
    case TokenKind::Having:
    case TokenKind::Xor: return true;
    default: return false;
  }
}

// Keeps the spelling of the source when the cursor has it, so a label made from a keyword is not
// changed to the keyword's standard form.
std::string keyword_source_text(const TokenCursor& c, std::size_t index, TokenKind kind) {
  if (const std::string* written = c.written_keyword(index)) return *written;
  return describe_token(Token::of(kind));
}

// The state of one collection: the cursor it consumes, the pattern tokens gathered so far and the
// open brackets of each sort. It is built by position in the collect functions below, so the order
// of the fields matters. Each convert() call takes one token, plus the value after a map key's
// colon when the expression parser keeps it.
struct Collector {
  TokenCursor& c;
  std::vector<PatternToken> tokens;
  long paren = 0;
  long bracket = 0;
  long brace = 0;
  // The last token converted. It is null before the first token and again after an inline value
  // has been placed, and it points into the cursor's tokens.
  const Token* previous = nullptr;
  std::string_view error_head;

  // The bracket a keyword most likely comes after when it stands where no name can: inside an open node,
  // relationship or property map but not in a name's place (after `(`, `[`, `:` or `|`, or as a map key). Such a
  // keyword, like the RETURN of `MATCH (f:Function RETURN f`, ends the pattern early; null for a keyword in a
  // name's place, which wants backticks instead.
  const char* missing_closer(const Token& t, const Token* next) const {
    if (paren <= 0 && bracket <= 0 && brace <= 0) return nullptr;
    // Only a keyword suggests that a bracket was left open; other tokens get the plain message.
    if (keyword_text(t.kind) == std::nullopt) return nullptr;
    // A read map value leaves no previous token: what follows it is no name.
    const bool after_name_opener =
        previous == nullptr ? brace <= 0
                            : previous->kind == TokenKind::LParen || previous->kind == TokenKind::LBracket ||
                                  previous->kind == TokenKind::Colon || previous->kind == TokenKind::Pipe;
    const bool name_place = after_name_opener || (brace > 0 && next != nullptr && next->kind == TokenKind::Colon);
    if (name_place) return nullptr;
    // A property map sits inside a node or relationship, so the innermost open bracket is tested
    // first. In `(a {x: 1 RETURN a` both a brace and a parenthesis are open, and the message asks
    // for `}`.
    return brace > 0 ? "}" : bracket > 0 ? "]" : ")";
  }

  // Whether the current token stands where only a name can: a map key, or a label or type after `:` or `|`.
  bool in_name_place(const Token* next) const {
    // Inside a map a colon comes before a value, not a name, so the token ahead decides here and
    // not the one behind.
    if (brace > 0) return next != nullptr && next->kind == TokenKind::Colon;
    return previous != nullptr && (previous->kind == TokenKind::Colon || previous->kind == TokenKind::Pipe);
  }

  // Appends the piece of the current token and consumes it; false with a message for a token without one.
  ParseStatus convert() {
    // Taken before the cursor advances, because written_keyword() looks the spelling up by token
    // position.
    const std::size_t index = c.pos;
    const Token& t = *c.peek();
    const Token* next = c.peek_at(1);
    switch (t.kind) {
      // An empty backticked name names nothing: `(``)` is an anonymous node.
      case TokenKind::Identifier:
        if (!t.text.empty()) tokens.push_back(pattern_name(t.text));
        break;
      case TokenKind::Null:
      case TokenKind::True:
      case TokenKind::False: {
        // `(:Null)` and `{true: 1}` use the word as a name. Elsewhere true and false are boolean
        // values.
        const bool as_name = (brace > 0 && next != nullptr && next->kind == TokenKind::Colon) ||
                             (brace <= 0 && previous != nullptr &&
                              (previous->kind == TokenKind::Colon || previous->kind == TokenKind::Pipe));
        if (as_name) {
          tokens.push_back(pattern_name(keyword_source_text(c, index, t.kind)));
        } else if (t.kind != TokenKind::Null) {
          tokens.push_back(PatternToken{PK::BoolLit, {}, 0, 0.0, t.kind == TokenKind::True});
        } else {
          // The null of `{a: null}` does not arrive here: capture_inline_value() reads it as an
          // expression, since textual() leaves null literals out.
          return std::unexpected(std::string(error_head) + describe_found_token(t));
        }
        break;
      }
      case TokenKind::StringLit: tokens.push_back(PatternToken{PK::StringLit, t.text, 0, 0.0, false}); break;
      case TokenKind::IntLit: tokens.push_back(PatternToken{PK::IntLit, {}, t.int_value, 0.0, false}); break;
      case TokenKind::FloatLit: tokens.push_back(PatternToken{PK::FloatLit, {}, 0, t.float_value, false}); break;
      case TokenKind::Parameter: tokens.push_back(PatternToken{PK::Parameter, t.text, 0, 0.0, false}); break;
      // The counters follow the tokens as they are appended. The collect loops look for the end of
      // a pattern only when `paren` and `bracket` are back at zero, so a bracket token converted
      // without its counter would end a pattern too early or too late.
      case TokenKind::LParen: tokens.push_back(pattern_punct(PK::LParen)), ++paren; break;
      case TokenKind::RParen: tokens.push_back(pattern_punct(PK::RParen)), --paren; break;
      case TokenKind::LBracket: tokens.push_back(pattern_punct(PK::LBracket)), ++bracket; break;
      case TokenKind::RBracket: tokens.push_back(pattern_punct(PK::RBracket)), --bracket; break;
      case TokenKind::LBrace: tokens.push_back(pattern_punct(PK::LBrace)), ++brace; break;
      case TokenKind::RBrace: tokens.push_back(pattern_punct(PK::RBrace)), --brace; break;
      case TokenKind::Colon: tokens.push_back(pattern_punct(PK::Colon)); break;
      case TokenKind::Comma: tokens.push_back(pattern_punct(PK::Comma)); break;
      case TokenKind::Dot: tokens.push_back(pattern_punct(PK::Dot)); break;
      case TokenKind::Dash: tokens.push_back(pattern_punct(PK::Dash)); break;
      case TokenKind::GreaterThan: tokens.push_back(pattern_punct(PK::GreaterThan)); break;
      case TokenKind::LessThan: tokens.push_back(pattern_punct(PK::LessThan)); break;
      case TokenKind::Star: tokens.push_back(pattern_punct(PK::Star)); break;
      case TokenKind::DotDot: tokens.push_back(pattern_punct(PK::DotDot)); break;
      case TokenKind::Pipe: tokens.push_back(pattern_punct(PK::Pipe)); break;
      default:
        // Any keyword names a label or type after `:` or `|`, and a property as a map key: `(:End)`, `{exists: 1}`.
        if (keyword_piece_kind(t.kind) || (keyword_text(t.kind) && in_name_place(next))) {
          tokens.push_back(pattern_name(keyword_source_text(c, index, t.kind)));
          break;
        }
        // Tried before the general message because it can name the bracket that is missing.
        if (const char* closer = missing_closer(t, next)) {
          return std::unexpected(std::string(error_head) + describe_token(t) + " \u2014 a `" + closer +
                                 "` is missing before it");
        }
        return std::unexpected(std::string(error_head) + describe_found_token(t));
    }
    previous = &t;
    c.advance();
    // The colon of a map entry has been consumed, so the cursor stands on the first token of the
    // value. A colon outside braces introduces a label or type and needs no such read.
    if (t.kind == TokenKind::Colon && brace > 0) return capture_inline_value();
    return {};
  }

  // Puts a read value in place of its tokens: an inline-value token naming its slot among the statement's
  // inline expressions.
  void place_value(TokenCursor::CapturedExpression value) {
    // The size is read before the push, so it is the index the value is about to get: with two
    // values stored, the token carries 2.
    tokens.push_back(PatternToken{PK::InlineValue, {}, static_cast<std::int64_t>(c.inline_expressions.size()), 0.0,
                                  false});
    c.inline_expressions.push_back(std::move(value));
    // The tokens of the value never became pattern tokens, so none of them may count as the one
    // before. missing_closer() relies on the null to know that a value has just ended.
    previous = nullptr;
  }

  // The earlier read of the value at `at` that holds at the current counter, if any.
  const TokenCursor::CapturedValue* earlier_read(std::size_t at) const {
    // A read that did not meet the nesting limit is stored by position alone; holds_at() decides
    // whether it still applies at this counter.
    if (const auto it = c.captured_values.find(at); it != c.captured_values.end() && it->second.holds_at(c.depth)) {
      return &it->second;
    }
    // A read refused by the nesting limit is refused from any higher counter too, and read there it would
    // only be refused again, level by level: the earliest such refusal stands for them all.
    static const std::string refusal = nesting_message();
    // Keys are ordered by position and then counter, so the walk starts at the lowest counter
    // stored for this position. With entries at counters 3 and 5 and the cursor at 4, the entry at
    // 3 is used only if it is a nesting refusal; the one at 5 ends the walk.
    for (auto it = c.captured_at_limit.lower_bound({at, 0}); it != c.captured_at_limit.end(); ++it) {
      const auto [position, counter] = it->first;
      if (position != at || counter > c.depth) break;
      // A read made at exactly this counter stands whatever its outcome, value or error.
      if (counter == c.depth) return &it->second;
      if (!it->second.expression && it->second.error == refusal) return &it->second;
    }
    return nullptr;
  }

  // Replays a stored read: the cursor, the peak and the refusal count end up as a new read would
  // leave them, without parsing.
  ParseStatus reuse(const TokenCursor::CapturedValue& seen) {
    // The enclosing read learns what this one needed, as if it had read the value again.
    if (seen.met_limit) ++c.limit_refusals;
    // `reach` is relative to the counter the read began at. A value that reached 3 levels deeper,
    // reused at counter 5, raises the peak to at least 8.
    c.peak_depth = std::max(c.peak_depth, c.depth + seen.reach);
    // Set before the error test, so a reused failure leaves the cursor where the first failure
    // left it.
    c.pos = seen.end;
    if (!seen.expression) return std::unexpected(seen.error);
    place_value(seen.expression);
    return {};
  }

  // Tells whether the pattern grammar can read the value from its own tokens: a property access, a
  // variable, a parameter, or an integer, float, string or boolean literal.
  static bool textual(const Expression& value) {
    if (value.as<expr::PropertyAccess>() || value.as<expr::Variable>() || value.as<expr::Parameter>()) return true;
    if (const auto* lit = value.as<expr::Literal>()) {
      const auto k = lit->value.kind();
      return k == datatypes::ValueKind::Int64 || k == datatypes::ValueKind::Float64 ||
             k == datatypes::ValueKind::String || k == datatypes::ValueKind::Boolean;
    }
    return false;
  }

  // Reads the value at the cursor with the expression parser and either leaves it to the pattern
  // grammar or stores it as an inline value. Values can nest, so the cursor's depth counters are
  // set aside for this read and merged back afterwards.
  ParseStatus capture_inline_value() {
    const std::size_t at = c.pos;
    if (const TokenCursor::CapturedValue* seen = earlier_read(at)) return reuse(*seen);
    const std::size_t saved_depth = c.depth;
    const std::size_t outer_peak = c.peak_depth;
    const std::size_t outer_refusals = c.limit_refusals;
    // Starting the peak at the present counter makes it measure this value alone: begun at 4 and
    // peaking at 9, the read has a reach of 5, whatever was read before it.
    c.peak_depth = saved_depth;
    c.limit_refusals = 0;
    auto value = parse_expression(c);
    // Puts the counter back whatever the parse left in it, also after an error.
    c.depth = saved_depth;
    TokenCursor::CapturedValue read{c.pos, saved_depth, c.peak_depth - saved_depth, c.limit_refusals > 0, {}, {}};
    // The enclosing read has to see the deepest point of both, and the next line likewise adds the
    // two refusal counts. Without this an outer value could be stored as one that never met the
    // limit.
    c.peak_depth = std::max(outer_peak, c.peak_depth);
    c.limit_refusals += outer_refusals;
    // `{a: 1}` goes back to the `1` and collects it as an integer token, while `{a: 1 + 2}` stays
    // an expression. A value handed back this way is not cached.
    if (value && textual(*value)) {
      // The pattern grammar reads this value itself: its tokens are collected as pattern tokens.
      c.pos = at;
      return {};
    }
    if (value) read.expression = std::make_shared<std::optional<Expression>>(std::move(*value));
    else read.error = value.error();
    // Taken now because `read` is moved into one of the caches below.
    TokenCursor::CapturedExpression placed = read.expression;
    // The outcome of a read that met the limit depends on the counter it began at, so its key
    // holds both. The others are found by position alone.
    if (read.met_limit) c.captured_at_limit.insert_or_assign({at, saved_depth}, std::move(read));
    else c.captured_values.insert_or_assign(at, std::move(read));
    // The error was copied into the cached read above, not moved, because it is still needed here.
    if (!value) return std::unexpected(std::move(value.error()));
    place_value(std::move(placed));
    return {};
  }
};

// Asked only outside parentheses and brackets; inside them the same words are names or errors. The
// caller must have checked that a token is left, since the peeked pointer is dereferenced. A comma
// ends the pattern as well, and parse_match_clause() then goes on to the next one.
bool match_pattern_ends(const TokenCursor& c) {
  const Token& t = *c.peek();
  switch (t.kind) {
    case TokenKind::Match:
    case TokenKind::Where:
    case TokenKind::Return:
    case TokenKind::With:
    case TokenKind::Limit:
    case TokenKind::Skip:
    case TokenKind::Unwind:
    case TokenKind::Union:
    case TokenKind::Intersect:
    case TokenKind::Except:
    case TokenKind::Create:
    case TokenKind::Set:
    case TokenKind::Delete:
    case TokenKind::Detach:
    case TokenKind::Merge:
    case TokenKind::Remove:
    case TokenKind::Foreach:
    case TokenKind::On:
    case TokenKind::Call:
    case TokenKind::Yield:
    case TokenKind::Having:
    case TokenKind::Comma:
    case TokenKind::As:
    case TokenKind::And:
    case TokenKind::Or:
    case TokenKind::Then:
    case TokenKind::Else:
    case TokenKind::End:
    case TokenKind::Xor:
    case TokenKind::Pipe:
    case TokenKind::RParen:
    case TokenKind::RBracket:
    case TokenKind::RBrace: return true;
    // OPTIONAL and ORDER end a pattern only together with their second word, MATCH or BY.
    case TokenKind::Optional: return c.at_ahead(1, TokenKind::Match);
    case TokenKind::Order: return c.at_ahead(1, TokenKind::By);
    // The remaining clause starts cannot be told from the kind of one token, so helpers look at
    // the cursor.
    default: return at_load_csv(c) || at_soft_clause_keyword(c);
  }
}

// Moves one inline value into its matcher; the read cache no longer offers it.
ParseStatus place_inline_value(std::vector<TokenCursor::CapturedExpression>& inline_expressions,
                               const InlineValueSlot& slot, Pattern& pattern) {
  // The slot has to come from the parse that built this pattern: its element index is used without
  // a range check.
  auto& element = pattern.elements[slot.element];
  std::optional<PropertyMatchers>& props = element.is_node() ? std::get<NodePattern>(element.v).properties
                                                             : std::get<EdgePattern>(element.v).properties;
  const std::size_t index = slot.expression;
  // An empty optional means the value was already taken, so a second attempt to place it is
  // reported as well.
  if (!props || index >= inline_expressions.size() || !inline_expressions[index] ||
      !inline_expressions[index]->has_value()) {
    return std::unexpected("internal error: inline map expression " + std::to_string(index) + " was not recorded");
  }
  const auto it = props->find(slot.key);
  if (it == props->end()) {
    return std::unexpected("internal error: inline map expression " + std::to_string(index) + " has no property");
  }
  std::optional<Expression>& value = *inline_expressions[index];
  it->second.v = matcher::EqualsExpr{std::move(*value)};
  // A moved-from optional still reports a value. Only the reset shows the other holders of this
  // shared handle that the expression is gone.
  value.reset();
  return {};
}

// Needs `var_length` to be set. An open range from 2 gives `*2..`, 3 to 3 gives `*3`, and 2 to 5
// gives `*2..5`.
std::string shortest_written_range(const EdgePattern& e) {
  const auto [min, max] = *e.var_length;
  if (!e.var_length_max_written) return "*" + std::to_string(min) + "..";
  if (min == max) return "*" + std::to_string(min);
  return "*" + std::to_string(min) + ".." + std::to_string(max);
}

// Run on the finished pattern, where `name` is the function name to show in messages. After the
// loop `edge` is the last relationship seen, which is the sole one once the count has been
// checked.
ParseStatus check_shortest_path(const Pattern& p, std::string_view name) {
  std::size_t rels = 0;
  const EdgePattern* edge = nullptr;
  for (const auto& el : p.elements) {
    if (!el.is_node()) {
      ++rels;
      edge = &std::get<EdgePattern>(el.v);
    }
  }
  const std::size_t nodes = p.elements.size() - rels;
  if (rels != 1) {
    return std::unexpected(std::string(name) +
                           "() requires a pattern of two nodes joined by exactly one relationship, like "
                           "(a)-[:R*..5]-(b); this pattern has " +
                           std::to_string(rels) + " relationships across " + std::to_string(nodes) + " nodes.");
  }
  // A relationship without a range passes, as do `*0..5` and `*1..`; `*2..5` is refused.
  if (edge->var_length && edge->var_length->first >= 2) {
    return std::unexpected(std::string(name) + "() does not support a minimum length other than 0 or 1, but the "
                                               "pattern writes `" +
                           shortest_written_range(*edge) + "` (minimum " + std::to_string(edge->var_length->first) +
                           ").");
  }
  return {};
}

}  // namespace

// Consumes one MATCH pattern and leaves the token that ended it unread. The result may be empty,
// which is for the caller to report. Inline values go to the cursor's list, so the returned tokens
// mean something only together with that list.
ParseResult<std::vector<PatternToken>> collect_match_pattern_tokens(TokenCursor& c) {
  Collector col{c, {}, 0, 0, 0, nullptr, "Unexpected token in MATCH pattern: "};
  while (!c.at_end()) {
    // Braces need no test of their own here: a property map normally stands inside a node or
    // relationship, whose bracket is still open.
    if (col.paren == 0 && col.bracket == 0) {
      if (match_pattern_ends(c)) break;
      // A closed node is followed only by a relationship; anything else starts the next clause, so a word
      // such as OPTIONAL, EXPLAIN or SHOW after a pattern reaches the clause dispatcher and its message.
      const bool relationship_follows = c.at(TokenKind::Dash) || c.at(TokenKind::LessThan);
      if (col.previous != nullptr && col.previous->kind == TokenKind::RParen && !relationship_follows) break;
    } else if (col.paren == 0 && c.at(TokenKind::RParen)) {
      // Reached with a square bracket still open but no parenthesis: the `)` closes nothing in
      // this pattern, so it stays unread.
      break;
    }
    if (auto st = col.convert(); !st) return std::unexpected(std::move(st.error()));
  }
  return std::move(col.tokens);
}

// The EXISTS counterpart, with a shorter list of ending tokens and the caller's `terminator`
// added. It has no rule for what may follow a closed node, so a stray keyword there goes to
// convert(), which takes it as a name or reports it.
ParseResult<std::vector<PatternToken>> collect_exists_pattern_tokens(TokenCursor& c, TokenKind terminator) {
  Collector col{c, {}, 0, 0, 0, nullptr, "Unexpected token in EXISTS pattern: "};
  // The leading MATCH is optional. This is also what consumes the MATCH at which
  // parse_exists_patterns() starts a new group.
  if (c.at(TokenKind::Match)) c.advance();
  while (!c.at_end()) {
    if (col.paren == 0 && col.bracket == 0) {
      const TokenKind k = c.peek()->kind;
      if (k == terminator || k == TokenKind::Comma || k == TokenKind::Where || k == TokenKind::Pipe ||
          k == TokenKind::Match || k == TokenKind::Return) {
        break;
      }
    }
    if (auto st = col.convert(); !st) return std::unexpected(std::move(st.error()));
  }
  return std::move(col.tokens);
}

// Moves the captured expressions into the pattern's property matchers. Each value can be taken
// once, and a failure part of the way leaves the earlier slots emptied.
ParseResult<Pattern> take_inline_values(std::vector<TokenCursor::CapturedExpression>& inline_expressions,
                                        CollectedPattern collected) {
  for (const InlineValueSlot& slot : collected.inline_values) {
    if (auto st = place_inline_value(inline_expressions, slot, collected.pattern); !st) {
      return std::unexpected(std::move(st.error()));
    }
  }
  return std::move(collected.pattern);
}

// `inline_expressions` has to be the list the collector appended to, because the inline-value
// tokens hold indexes into it.
ParseResult<Pattern> parse_collected_pattern(std::vector<TokenCursor::CapturedExpression>& inline_expressions,
                                             const std::vector<PatternToken>& tokens) {
  auto collected = parse_pattern_tokens(tokens);
  if (!collected) return std::unexpected(std::move(collected.error()));
  return take_inline_values(inline_expressions, std::move(*collected));
}

ParseResult<PatternList> parse_exists_patterns(TokenCursor& c, TokenKind terminator) {
  PatternList list;
  // Patterns joined by commas share a group and each further MATCH opens the next: `(a), (b) MATCH
  // (c)` gives groups 0, 0, 1. The two vectors grow together, one group per pattern.
  std::uint64_t group = 0;
  while (true) {
    auto tokens = collect_exists_pattern_tokens(c, terminator);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    if (tokens->empty()) {
      // Finding nothing is an error only for the first pattern; later it ends the list.
      if (list.patterns.empty()) return std::unexpected("Expected a pattern inside EXISTS { }");
      break;
    }
    auto pattern = parse_collected_pattern(c.inline_expressions, *tokens);
    if (!pattern) return std::unexpected("Pattern parse error in EXISTS: " + pattern.error());
    list.patterns.push_back(std::move(*pattern));
    list.pattern_groups.push_back(group);
    if (c.at_end()) break;
    if (c.accept(TokenKind::Comma)) continue;
    if (c.at(TokenKind::Match)) {
      ++group;
      continue;
    }
    // The token that stopped the collector, such as WHERE or the terminator, is left for the
    // caller.
    break;
  }
  return list;
}

// Stops short of moving the inline values: they stay in the cursor's list until
// take_inline_values() runs on the result. `terminator` matters only in the EXISTS style.
ParseResult<CollectedPattern> collect_single_pattern(TokenCursor& c, bool exists_style, TokenKind terminator) {
  auto tokens = exists_style ? collect_exists_pattern_tokens(c, terminator) : collect_match_pattern_tokens(c);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return parse_pattern_tokens(*tokens);
}

ParseResult<Pattern> parse_single_pattern(TokenCursor& c, bool exists_style, TokenKind terminator) {
  auto collected = collect_single_pattern(c, exists_style, terminator);
  ParseResult<Pattern> pattern = collected ? take_inline_values(c.inline_expressions, std::move(*collected))
                                           : ParseResult<Pattern>(std::unexpected(std::move(collected.error())));
  // The prefix goes on collection errors as well as grammar errors. In the MATCH style the message
  // passes through unchanged.
  if (!pattern && exists_style) return std::unexpected("Pattern parse error in EXISTS: " + pattern.error());
  return pattern;
}

// The token is consumed even when it is not an identifier, so a caller with another way to read it
// has to look ahead first, as parse_match_clause() does.
ParseResult<std::string> parse_identifier(TokenCursor& c) {
  const Token* t = c.peek();
  c.advance();
  if (t != nullptr && t->kind == TokenKind::Identifier) return t->text;
  return std::unexpected("Expected identifier, got " + (t ? describe_found_token(*t) : std::string("end of input")));
}

// Starts at the MATCH keyword, so for an optional match the caller has already consumed OPTIONAL.
ParseResult<Clause> parse_match_clause(TokenCursor& c, bool optional) {
  if (auto st = expect_kind(c, TokenKind::Match); !st) return std::unexpected(std::move(st.error()));
  MatchClause m;
  while (true) {
    std::optional<std::string> path_variable;
    // Two tokens of lookahead tell `p = (a)` from a pattern without a path variable before
    // anything is consumed.
    if (c.at(TokenKind::Identifier) && c.at_ahead(1, TokenKind::Equals)) {
      auto name = parse_identifier(c);
      if (!name) return std::unexpected(std::move(name.error()));
      path_variable = std::move(*name);
      if (auto st = expect_kind(c, TokenKind::Equals); !st) return std::unexpected(std::move(st.error()));
    }
    // Three states: empty for an ordinary pattern, false for shortestPath and true for
    // allShortestPaths.
    std::optional<bool> shortest_all;
    // The function names count only after `p =`, in any ASCII letter case; another word is left to
    // the collector.
    if (path_variable && c.at(TokenKind::Identifier) && c.at_ahead(1, TokenKind::LParen)) {
      const std::string& word = c.peek()->text;
      const bool single = text::ascii_iequals(word, "shortestPath");
      const bool all = text::ascii_iequals(word, "allShortestPaths");
      if (single || all) {
        if (!m.patterns.empty()) {
          return std::unexpected("shortestPath() is only supported on the first pattern of a MATCH clause");
        }
        c.advance();
        if (auto st = expect_kind(c, TokenKind::LParen); !st) return std::unexpected(std::move(st.error()));
        shortest_all = all;
      }
    }
    auto tokens = collect_match_pattern_tokens(c);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    if (tokens->empty()) return std::unexpected("Expected a pattern in MATCH clause");
    auto pattern = parse_collected_pattern(c.inline_expressions, *tokens);
    if (!pattern) return std::unexpected("Pattern parse error: " + pattern.error());
    if (shortest_all) {
      // The opening parenthesis of the function was consumed above and never counted by the
      // collector. The collector therefore stops at the matching `)` with its own count at zero
      // and leaves it to be consumed here.
      if (auto st = expect_kind(c, TokenKind::RParen); !st) return std::unexpected(std::move(st.error()));
      if (auto st = check_shortest_path(*pattern, *shortest_all ? "allShortestPaths" : "shortestPath"); !st) {
        return std::unexpected(std::move(st.error()));
      }
    }
    if (path_variable) {
      // Has to come before the push below: the present size is the index this pattern will get.
      m.path_assignments.push_back(PathAssignment{std::move(*path_variable), m.patterns.size(),
                                                  shortest_all.has_value(), shortest_all.value_or(false)});
    }
    m.patterns.push_back(std::move(*pattern));
    // A shortest path ends the clause, so a comma after it is not consumed here.
    if (shortest_all) break;
    if (!c.accept(TokenKind::Comma)) break;
  }
  // A plain MATCH leaves a following WHERE unread, while an optional match takes it in as its own
  // condition.
  if (!optional) return Clause{std::move(m)};
  if (c.accept(TokenKind::Where)) {
    auto p = parse_predicate(c);
    if (!p) return std::unexpected(std::move(p.error()));
    m.where_clause = WhereClause{std::move(*p)};
  }
  return Clause{OptionalMatchClause{std::move(m)}};
}

}  // namespace tessel::graph::languages::cypher
