// MATCH clauses and the pattern services of the expression parser. Path patterns are written back from Cypher
// tokens into the pattern language and read by its parser; inline values that language cannot express travel
// as placeholder parameters and are put back afterwards. The written pieces are always separated by a blank:
// two tokens must never run together into one (`Func tion` is two names, `1 2` two numbers), or the pattern
// read would not be the one written.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/pattern_text.hpp"
#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

constexpr std::string_view kPlaceholder = "__tessel_inline_expr_";

std::string backtick_quote(std::string_view text) {
  std::string out = "`";
  for (const char ch : text) {
    if (ch == '`') out += "``";
    else out += ch;
  }
  out += '`';
  return out;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    char x = a[k];
    char y = b[k];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A name is written as itself only when the pattern tokenizer reads it back as the same plain name; any other
// name (blanks, punctuation, non-ASCII letters, a leading digit, true/false) goes between backticks.
std::string pattern_identifier_text(std::string_view name) {
  if (name.empty()) return {};
  bool plain = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z') || name[0] == '_';
  for (const char ch : name) {
    const bool name_char =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    plain = plain && name_char;
  }
  if (plain && !ascii_equal_ignoring_case(name, "true") && !ascii_equal_ignoring_case(name, "false")) {
    return std::string(name);
  }
  return backtick_quote(name);
}

std::string string_piece(std::string_view text) {
  std::string out = "'";
  for (const char ch : text) {
    if (ch == '\\') out += "\\\\";
    else if (ch == '\'') out += "\\'";
    else out += ch;
  }
  out += '\'';
  return out;
}

// A float keeps its kind through the pattern text: always a point or an exponent, so 1.0 stays a float and
// 1e20 is not spelled out as a twenty-one digit integer.
std::string float_piece(double value) {
  if (std::isinf(value)) return value < 0 ? "-1e999" : "1e999";
  return structural_float(value);
}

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

std::string keyword_source_text(const TokenCursor& c, std::size_t index, TokenKind kind) {
  if (const std::string* written = c.written_keyword(index)) return *written;
  return describe_token(Token::of(kind));
}

struct Collector {
  TokenCursor& c;
  std::vector<std::string> pieces;
  long paren = 0;
  long bracket = 0;
  long brace = 0;
  const Token* previous = nullptr;
  std::string_view error_head;

  // The bracket a keyword most likely comes after when it stands where no name can: inside an open node,
  // relationship or property map but not in a name's place (after `(`, `[`, `:` or `|`, or as a map key). Such a
  // keyword, like the RETURN of `MATCH (f:Function RETURN f`, ends the pattern early; null for a keyword in a
  // name's place, which wants backticks instead.
  const char* missing_closer(const Token& t, const Token* next) const {
    if (paren <= 0 && bracket <= 0 && brace <= 0) return nullptr;
    if (keyword_text(t.kind) == std::nullopt) return nullptr;
    // A read map value leaves no previous token: what follows it is no name.
    const bool after_name_opener =
        previous == nullptr ? brace <= 0
                            : previous->kind == TokenKind::LParen || previous->kind == TokenKind::LBracket ||
                                  previous->kind == TokenKind::Colon || previous->kind == TokenKind::Pipe;
    const bool name_place = after_name_opener || (brace > 0 && next != nullptr && next->kind == TokenKind::Colon);
    if (name_place) return nullptr;
    return brace > 0 ? "}" : bracket > 0 ? "]" : ")";
  }

  // Whether the current token stands where only a name can: a map key, or a label or type after `:` or `|`.
  bool in_name_place(const Token* next) const {
    if (brace > 0) return next != nullptr && next->kind == TokenKind::Colon;
    return previous != nullptr && (previous->kind == TokenKind::Colon || previous->kind == TokenKind::Pipe);
  }

  // Appends the piece of the current token and consumes it; false with a message for a token without one.
  ParseStatus convert() {
    const std::size_t index = c.pos;
    const Token& t = *c.peek();
    const Token* next = c.peek_at(1);
    switch (t.kind) {
      case TokenKind::Identifier: pieces.push_back(pattern_identifier_text(t.text)); break;
      case TokenKind::Null:
      case TokenKind::True:
      case TokenKind::False: {
        const bool as_name = (brace > 0 && next != nullptr && next->kind == TokenKind::Colon) ||
                             (brace <= 0 && previous != nullptr &&
                              (previous->kind == TokenKind::Colon || previous->kind == TokenKind::Pipe));
        if (as_name) {
          pieces.push_back(backtick_quote(keyword_source_text(c, index, t.kind)));
        } else if (t.kind == TokenKind::True) {
          pieces.emplace_back("true");
        } else if (t.kind == TokenKind::False) {
          pieces.emplace_back("false");
        } else {
          return std::unexpected(std::string(error_head) + describe_found_token(t));
        }
        break;
      }
      case TokenKind::StringLit: pieces.push_back(string_piece(t.text)); break;
      case TokenKind::IntLit: pieces.push_back(std::to_string(t.int_value)); break;
      case TokenKind::FloatLit: pieces.push_back(float_piece(t.float_value)); break;
      case TokenKind::Parameter: pieces.push_back("$" + t.text); break;
      case TokenKind::LParen: pieces.emplace_back("("), ++paren; break;
      case TokenKind::RParen: pieces.emplace_back(")"), --paren; break;
      case TokenKind::LBracket: pieces.emplace_back("["), ++bracket; break;
      case TokenKind::RBracket: pieces.emplace_back("]"), --bracket; break;
      case TokenKind::LBrace: pieces.emplace_back("{"), ++brace; break;
      case TokenKind::RBrace: pieces.emplace_back("}"), --brace; break;
      case TokenKind::Colon: pieces.emplace_back(":"); break;
      case TokenKind::Comma: pieces.emplace_back(","); break;
      case TokenKind::Dot: pieces.emplace_back("."); break;
      case TokenKind::Dash: pieces.emplace_back("-"); break;
      case TokenKind::GreaterThan: pieces.emplace_back(">"); break;
      case TokenKind::LessThan: pieces.emplace_back("<"); break;
      case TokenKind::Star: pieces.emplace_back("*"); break;
      case TokenKind::DotDot: pieces.emplace_back(".."); break;
      case TokenKind::Pipe: pieces.emplace_back("|"); break;
      default:
        // Any keyword names a label or type after `:` or `|`, and a property as a map key: `(:End)`, `{exists: 1}`.
        if (keyword_piece_kind(t.kind) || (keyword_text(t.kind) && in_name_place(next))) {
          pieces.push_back(backtick_quote(keyword_source_text(c, index, t.kind)));
          break;
        }
        if (const char* closer = missing_closer(t, next)) {
          return std::unexpected(std::string(error_head) + describe_token(t) + " \u2014 a `" + closer +
                                 "` is missing before it");
        }
        return std::unexpected(std::string(error_head) + describe_found_token(t));
    }
    previous = &t;
    c.advance();
    if (t.kind == TokenKind::Colon && brace > 0) return capture_inline_value();
    return {};
  }

  // Puts a read value in place of its tokens: a placeholder parameter naming its slot among the statement's
  // inline expressions.
  void place_value(TokenCursor::CapturedExpression value) {
    pieces.push_back("$" + std::string(kPlaceholder) + std::to_string(c.inline_expressions.size()));
    c.inline_expressions.push_back(std::move(value));
    previous = nullptr;
  }

  // The earlier read of the value at `at` that holds at the current counter, if any.
  const TokenCursor::CapturedValue* earlier_read(std::size_t at) const {
    if (const auto it = c.captured_values.find(at); it != c.captured_values.end() && it->second.holds_at(c.depth)) {
      return &it->second;
    }
    // A read refused by the nesting limit is refused from any higher counter too, and read there it would
    // only be refused again, level by level: the earliest such refusal stands for them all.
    static const std::string refusal = nesting_message();
    for (auto it = c.captured_at_limit.lower_bound({at, 0}); it != c.captured_at_limit.end(); ++it) {
      const auto [position, counter] = it->first;
      if (position != at || counter > c.depth) break;
      if (counter == c.depth) return &it->second;
      if (!it->second.expression && it->second.error == refusal) return &it->second;
    }
    return nullptr;
  }

  ParseStatus reuse(const TokenCursor::CapturedValue& seen) {
    // The enclosing read learns what this one needed, as if it had read the value again.
    if (seen.met_limit) ++c.limit_refusals;
    c.peak_depth = std::max(c.peak_depth, c.depth + seen.reach);
    c.pos = seen.end;
    if (!seen.expression) return std::unexpected(seen.error);
    place_value(seen.expression);
    return {};
  }

  static bool textual(const Expression& value) {
    if (value.as<expr::PropertyAccess>() || value.as<expr::Variable>() || value.as<expr::Parameter>()) return true;
    if (const auto* lit = value.as<expr::Literal>()) {
      const auto k = lit->value.kind();
      return k == datatypes::ValueKind::Int64 || k == datatypes::ValueKind::Float64 ||
             k == datatypes::ValueKind::String || k == datatypes::ValueKind::Boolean;
    }
    return false;
  }

  ParseStatus capture_inline_value() {
    const std::size_t at = c.pos;
    if (const TokenCursor::CapturedValue* seen = earlier_read(at)) return reuse(*seen);
    const std::size_t saved_depth = c.depth;
    const std::size_t outer_peak = c.peak_depth;
    const std::size_t outer_refusals = c.limit_refusals;
    c.peak_depth = saved_depth;
    c.limit_refusals = 0;
    auto value = parse_expression(c);
    c.depth = saved_depth;
    TokenCursor::CapturedValue read{c.pos, saved_depth, c.peak_depth - saved_depth, c.limit_refusals > 0, {}, {}};
    c.peak_depth = std::max(outer_peak, c.peak_depth);
    c.limit_refusals += outer_refusals;
    if (value && textual(*value)) {
      // The pattern language writes this value itself: its tokens are read again as pattern text.
      c.pos = at;
      return {};
    }
    if (value) read.expression = std::make_shared<std::optional<Expression>>(std::move(*value));
    else read.error = value.error();
    TokenCursor::CapturedExpression placed = read.expression;
    if (read.met_limit) c.captured_at_limit.insert_or_assign({at, saved_depth}, std::move(read));
    else c.captured_values.insert_or_assign(at, std::move(read));
    if (!value) return std::unexpected(std::move(value.error()));
    place_value(std::move(placed));
    return {};
  }
};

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
    case TokenKind::Optional: return c.at_ahead(1, TokenKind::Match);
    case TokenKind::Order: return c.at_ahead(1, TokenKind::By);
    default: return at_load_csv(c) || at_soft_clause_keyword(c);
  }
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) out += separator;
    out += pieces[k];
  }
  return out;
}

void substitute_placeholders(std::optional<PropertyMatchers>& props,
                             std::vector<TokenCursor::CapturedExpression>& inline_expressions,
                             std::optional<std::string>& error) {
  if (!props) return;
  for (auto& [key, m] : *props) {
    const auto* p = std::get_if<matcher::EqualsParam>(&m.v);
    if (p == nullptr || p->name.size() <= kPlaceholder.size() || p->name.compare(0, kPlaceholder.size(), kPlaceholder) != 0) {
      continue;
    }
    std::string_view digits = std::string_view(p->name).substr(kPlaceholder.size());
    if (digits.front() == '+') digits.remove_prefix(1);
    std::size_t index = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (digits.empty() || res.ec != std::errc() || res.ptr != digits.data() + digits.size()) continue;
    if (index >= inline_expressions.size() || !inline_expressions[index] || !inline_expressions[index]->has_value()) {
      error = "internal error: inline map expression " + std::to_string(index) + " was not recorded";
      return;
    }
    // The pattern is kept from here on: the value moves into it, and the read cache no longer offers it.
    std::optional<Expression>& value = *inline_expressions[index];
    m.v = matcher::EqualsExpr{std::move(*value)};
    value.reset();
  }
}

std::string shortest_written_range(const EdgePattern& e) {
  const auto [min, max] = *e.var_length;
  if (!e.var_length_max_written) return "*" + std::to_string(min) + "..";
  if (min == max) return "*" + std::to_string(min);
  return "*" + std::to_string(min) + ".." + std::to_string(max);
}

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
  if (edge->var_length && edge->var_length->first >= 2) {
    return std::unexpected(std::string(name) + "() does not support a minimum length other than 0 or 1, but the "
                                               "pattern writes `" +
                           shortest_written_range(*edge) + "` (minimum " + std::to_string(edge->var_length->first) +
                           ").");
  }
  return {};
}

}  // namespace

ParseResult<std::string> collect_match_pattern_text(TokenCursor& c) {
  Collector col{c, {}, 0, 0, 0, nullptr, "Unexpected token in MATCH pattern: "};
  while (!c.at_end()) {
    if (col.paren == 0 && col.bracket == 0) {
      if (match_pattern_ends(c)) break;
      // A closed node is followed only by a relationship; anything else starts the next clause, so a word
      // such as OPTIONAL, EXPLAIN or SHOW after a pattern reaches the clause dispatcher and its message.
      const bool relationship_follows = c.at(TokenKind::Dash) || c.at(TokenKind::LessThan);
      if (col.previous != nullptr && col.previous->kind == TokenKind::RParen && !relationship_follows) break;
    } else if (col.paren == 0 && c.at(TokenKind::RParen)) {
      break;
    }
    if (auto st = col.convert(); !st) return std::unexpected(std::move(st.error()));
  }
  return join(col.pieces, " ");
}

ParseResult<std::string> collect_exists_pattern_text(TokenCursor& c, TokenKind terminator) {
  Collector col{c, {}, 0, 0, 0, nullptr, "Unexpected token in EXISTS pattern: "};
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
  return join(col.pieces, " ");
}

ParseStatus take_inline_values(std::vector<TokenCursor::CapturedExpression>& inline_expressions, Pattern& pattern) {
  std::optional<std::string> error;
  for (auto& el : pattern.elements) {
    if (auto* n = std::get_if<NodePattern>(&el.v)) substitute_placeholders(n->properties, inline_expressions, error);
    else substitute_placeholders(std::get<EdgePattern>(el.v).properties, inline_expressions, error);
    if (error) return std::unexpected(std::move(*error));
  }
  return {};
}

ParseResult<Pattern> parse_collected_pattern(std::vector<TokenCursor::CapturedExpression>& inline_expressions,
                                             std::string_view text) {
  auto pattern = parse_pattern_text(text);
  if (!pattern) return pattern;
  if (auto st = take_inline_values(inline_expressions, *pattern); !st) return std::unexpected(std::move(st.error()));
  return pattern;
}

ParseResult<PatternList> parse_exists_patterns(TokenCursor& c, TokenKind terminator) {
  PatternList list;
  std::uint64_t group = 0;
  while (true) {
    auto text = collect_exists_pattern_text(c, terminator);
    if (!text) return std::unexpected(std::move(text.error()));
    if (text->empty()) {
      if (list.patterns.empty()) return std::unexpected("Expected a pattern inside EXISTS { }");
      break;
    }
    auto pattern = parse_collected_pattern(c.inline_expressions, *text);
    if (!pattern) return std::unexpected("Pattern parse error in EXISTS: " + pattern.error());
    list.patterns.push_back(std::move(*pattern));
    list.pattern_groups.push_back(group);
    if (c.at_end()) break;
    if (c.accept(TokenKind::Comma)) continue;
    if (c.at(TokenKind::Match)) {
      ++group;
      continue;
    }
    break;
  }
  return list;
}

ParseResult<Pattern> collect_single_pattern(TokenCursor& c, bool exists_style, TokenKind terminator) {
  auto text = exists_style ? collect_exists_pattern_text(c, terminator) : collect_match_pattern_text(c);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_pattern_text(*text);
}

ParseResult<Pattern> parse_single_pattern(TokenCursor& c, bool exists_style, TokenKind terminator) {
  auto pattern = collect_single_pattern(c, exists_style, terminator);
  if (pattern) {
    if (auto st = take_inline_values(c.inline_expressions, *pattern); !st) pattern = std::unexpected(std::move(st.error()));
  }
  if (!pattern && exists_style) return std::unexpected("Pattern parse error in EXISTS: " + pattern.error());
  return pattern;
}

ParseResult<std::string> parse_identifier(TokenCursor& c) {
  const Token* t = c.peek();
  c.advance();
  if (t != nullptr && t->kind == TokenKind::Identifier) return t->text;
  return std::unexpected("Expected identifier, got " + (t ? describe_found_token(*t) : std::string("end of input")));
}

ParseResult<Clause> parse_match_clause(TokenCursor& c, bool optional) {
  if (auto st = expect_kind(c, TokenKind::Match); !st) return std::unexpected(std::move(st.error()));
  MatchClause m;
  while (true) {
    std::optional<std::string> path_variable;
    if (c.at(TokenKind::Identifier) && c.at_ahead(1, TokenKind::Equals)) {
      auto name = parse_identifier(c);
      if (!name) return std::unexpected(std::move(name.error()));
      path_variable = std::move(*name);
      if (auto st = expect_kind(c, TokenKind::Equals); !st) return std::unexpected(std::move(st.error()));
    }
    std::optional<bool> shortest_all;
    if (path_variable && c.at(TokenKind::Identifier) && c.at_ahead(1, TokenKind::LParen)) {
      const std::string& word = c.peek()->text;
      const bool single = ascii_equal_ignoring_case(word, "shortestPath");
      const bool all = ascii_equal_ignoring_case(word, "allShortestPaths");
      if (single || all) {
        if (!m.patterns.empty()) {
          return std::unexpected("shortestPath() is only supported on the first pattern of a MATCH clause");
        }
        c.advance();
        if (auto st = expect_kind(c, TokenKind::LParen); !st) return std::unexpected(std::move(st.error()));
        shortest_all = all;
      }
    }
    auto text = collect_match_pattern_text(c);
    if (!text) return std::unexpected(std::move(text.error()));
    if (text->empty()) return std::unexpected("Expected a pattern in MATCH clause");
    auto pattern = parse_collected_pattern(c.inline_expressions, *text);
    if (!pattern) return std::unexpected("Pattern parse error: " + pattern.error());
    if (shortest_all) {
      if (auto st = expect_kind(c, TokenKind::RParen); !st) return std::unexpected(std::move(st.error()));
      if (auto st = check_shortest_path(*pattern, *shortest_all ? "allShortestPaths" : "shortestPath"); !st) {
        return std::unexpected(std::move(st.error()));
      }
    }
    if (path_variable) {
      m.path_assignments.push_back(PathAssignment{std::move(*path_variable), m.patterns.size(),
                                                  shortest_all.has_value(), shortest_all.value_or(false)});
    }
    m.patterns.push_back(std::move(*pattern));
    if (shortest_all) break;
    if (!c.accept(TokenKind::Comma)) break;
  }
  if (!optional) return Clause{std::move(m)};
  if (c.accept(TokenKind::Where)) {
    auto p = parse_predicate(c);
    if (!p) return std::unexpected(std::move(p.error()));
    m.where_clause = WhereClause{std::move(*p)};
  }
  return Clause{OptionalMatchClause{std::move(m)}};
}

}  // namespace tessel::graph::languages::cypher
