/*
 * Turns the token list of one graph pattern into nodes and relationships by recursive descent,
 * without backtracking. A single cursor is passed by reference through the node, edge, property
 * and hop-range steps, each of which consumes its tokens and leaves the position at the next one.
 * The first failure travels up as message text and ends the parse, so the cursor need not be
 * restored after an error. Inline values are not stored in the pattern directly: the cursor
 * gathers slots saying which element and key each belongs to, and these are returned beside the
 * pattern. The element index must therefore be set before an element is read.
 */
#include "graph/languages/cypher/parser/pattern_grammar.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

using K = PatternTokenKind;
template <typename T>
using R = std::expected<T, std::string>;

// This table and the next are indexed by the numeric value of PatternTokenKind, so their order
// must follow the enumerators. Adding a kind means extending both: an array with too few
// initialisers still compiles and leaves empty strings at its end. This one holds the wording for
// users, the next the kind names used when a token is rendered.
constexpr std::array<std::string_view, 22> kDescriptions{"(", ")", "[", "]", "{", "}", ":", ",", "-", ">", "<",
                                                         "*", "..", ".", "|", "identifier", "string", "number",
                                                         "decimal", "boolean", "parameter", "value"};
constexpr std::array<std::string_view, 22> kNames{
    "LParen", "RParen", "LBracket", "RBracket", "LBrace", "RBrace", "Colon",     "Comma",    "Dash",    "GreaterThan",
    "LessThan", "Star", "DotDot",   "Dot",      "Pipe",   "Identifier", "StringLit", "IntLit", "FloatLit", "BoolLit",
    "Parameter", "InlineValue"};

std::string_view pattern_kind_description(PatternTokenKind kind) { return kDescriptions[static_cast<std::size_t>(kind)]; }

// Used in error messages. A kind that carries a value shows it in parentheses, such as IntLit(5)
// or BoolLit(true), while punctuation shows its name alone, such as Comma. For an InlineValue the
// number shown is the one stored in its token, not the value itself.
std::string render_pattern_token(const PatternToken& t) {
  std::string out(kNames[static_cast<std::size_t>(t.kind)]);
  switch (t.kind) {
    case K::Identifier:
    case K::StringLit:
    case K::Parameter:
      out += '(';
      append_structural_text(out, t.text);
      out += ')';
      break;
    case K::IntLit:
    case K::InlineValue: out += "(" + std::to_string(t.int_value) + ")"; break;
    case K::FloatLit:
      out += '(';
      append_structural_float(out, t.float_value);
      out += ')';
      break;
    case K::BoolLit: out += t.bool_value ? "(true)" : "(false)"; break;
    default: break;
  }
  return out;
}

// The tokens of one pattern, the read position, the element being read and the inline values met so far.
struct PatternCursor {
  // Held by reference, so the token vector must outlive the cursor.
  const std::vector<PatternToken>& tokens;
  std::size_t pos = 0;
  std::size_t element = 0;
  std::vector<InlineValueSlot> inline_values;
  // Gives null at the end of the tokens. The position may run past the end, because several steps
  // advance before they test what they read; comparing with `<` here and in `at` keeps that
  // harmless.
  const PatternToken* peek() const { return pos < tokens.size() ? &tokens[pos] : nullptr; }
  bool at(PatternTokenKind k) const { return pos < tokens.size() && tokens[pos].kind == k; }
};

// Advances whether or not the token matches, so after a failure the position is already behind the
// offending token.
std::expected<void, std::string> pattern_expect_token(PatternCursor& c, PatternTokenKind expected) {
  const PatternToken* t = c.peek();
  ++c.pos;
  if (t == nullptr) {
    return std::unexpected("Syntax error: expected '" + std::string(pattern_kind_description(expected)) +
                           "', but reached end of pattern. Pattern may be incomplete.");
  }
  if (t->kind != expected) {
    return std::unexpected("Syntax error: expected '" + std::string(pattern_kind_description(expected)) +
                           "', but found '" + std::string(pattern_kind_description(t->kind)) +
                           "'. Check your pattern syntax.");
  }
  return {};
}

// A label or relationship type as written. For a parameter such as `$label`, `text` is "$label"
// and `param` is "label"; for a plain name `param` is empty.
struct LabelName {
  std::string text;
  std::optional<std::string> param;
};

// Accepts a plain name or a parameter where a label or type may stand. The caller passes the whole
// error text, which is used both for a wrong token and for the end of the pattern.
R<LabelName> parse_pattern_parameter(PatternCursor& c, std::string_view message) {
  const PatternToken* t = c.peek();
  ++c.pos;
  if (t != nullptr && t->kind == K::Identifier) return LabelName{t->text, std::nullopt};
  if (t != nullptr && t->kind == K::Parameter) return LabelName{"$" + t->text, t->text};
  return std::unexpected(std::string(message));
}

// Reads a block from `{` to `}`; an empty block gives an empty map. The cursor's element index
// must already name the node or edge that owns the block, since inline value slots are recorded
// under it.
std::expected<PropertyMatchers, std::string> parse_pattern_properties(PatternCursor& c) {
  if (auto st = pattern_expect_token(c, K::LBrace); !st) return std::unexpected(std::move(st.error()));
  PropertyMatchers map;
  while (true) {
    const PatternToken* t = c.peek();
    if (t != nullptr && t->kind == K::RBrace) {
      ++c.pos;
      return map;
    }
    if (t == nullptr || t->kind != K::Identifier) {
      return std::unexpected("Expected property key or '}' to close properties block. Example: {name: 'Alice'}");
    }
    std::string key = t->text;
    ++c.pos;
    if (auto st = pattern_expect_token(c, K::Colon); !st) return std::unexpected(std::move(st.error()));
    const PatternToken* v = c.peek();
    if (v == nullptr) return std::unexpected("Expected value, got end of input");
    ++c.pos;
    // A key written twice keeps its last value: an inline value written before it no longer has a place.
    std::erase_if(c.inline_values,
                  [&](const InlineValueSlot& slot) { return slot.element == c.element && slot.key == key; });
    PropertyMatcher m;
    switch (v->kind) {
      case K::Identifier:
        // The token after the name decides the meaning: {id: other.id} compares with a property of
        // `other`, while {id: other} compares with the variable itself.
        if (c.at(K::Dot)) {
          ++c.pos;
          const PatternToken* prop = c.peek();
          ++c.pos;
          if (prop == nullptr || prop->kind != K::Identifier) {
            return std::unexpected("Expected a property name after '.' in inline map value (e.g. {id: other.id})");
          }
          m.v = matcher::EqualsNodeProp{v->text, prop->text};
        } else {
          m.v = matcher::EqualsVar{v->text};
        }
        break;
      case K::Parameter: m.v = matcher::EqualsParam{v->text}; break;
      case K::StringLit: m.v = matcher::Equals{Value::string(v->text)}; break;
      case K::IntLit: m.v = matcher::Equals{Value::int64(v->int_value)}; break;
      case K::FloatLit: m.v = matcher::Equals{Value::float64(v->float_value)}; break;
      case K::BoolLit: m.v = matcher::Equals{Value::boolean(v->bool_value)}; break;
      case K::InlineValue:
        // A placeholder until the pattern is kept and the value moves in.
        m.v = matcher::Equals{Value::null()};
        // The slot keeps the token's number together with the element and key, which is what ties
        // the value to its null placeholder in the map.
        c.inline_values.push_back(InlineValueSlot{c.element, key, static_cast<std::size_t>(v->int_value)});
        break;
      // The minus sign arrives as a token of its own, so {temp: -1} is Dash followed by IntLit 1
      // and is folded into the literal -1 here.
      case K::Dash: {
        const PatternToken* n = c.peek();
        ++c.pos;
        const std::string head = "Expected a numeric literal after '-' in an inline map value (e.g. {temp: -1}), got ";
        if (n == nullptr) return std::unexpected(head + "end of input");
        // Only an unsigned literal may follow the sign, so a token that is already negative is
        // refused. Negating a value known to be non-negative also cannot overflow.
        if (n->kind == K::IntLit && n->int_value >= 0) {
          m.v = matcher::Equals{Value::int64(-n->int_value)};
        } else if (n->kind == K::FloatLit && !std::signbit(n->float_value)) {
          m.v = matcher::Equals{Value::float64(-n->float_value)};
        } else {
          return std::unexpected(head + render_pattern_token(*n));
        }
        break;
      }
      default: return std::unexpected("Expected value, got " + render_pattern_token(*v));
    }
    // Overwrites the matcher of an earlier entry with the same key, so {a: 1, a: 2} keeps 2.
    map.insert_or_assign(std::move(key), std::move(m));
    // A comma is consumed if present, and the loop then looks for another key or the closing
    // brace.
    if (c.at(K::Comma)) ++c.pos;
  }
}

// Reads the parts in a fixed order: variable, first label, alternatives after `|`, further labels
// after `:`, then properties. Each part may be absent, so `()` is a valid node. The index in a
// ParamLabel counts the first label as 0, whether the others are alternatives or chained.
std::expected<NodePattern, std::string> parse_pattern_node(PatternCursor& c) {
  if (auto st = pattern_expect_token(c, K::LParen); !st) return std::unexpected(std::move(st.error()));
  NodePattern node;
  const auto read_type = [&]() -> std::expected<void, std::string> {
    auto label = parse_pattern_parameter(c, "Expected node type name after ':'. Example: (:Person), (n:Person) or (n:$label)");
    if (!label) return std::unexpected(std::move(label.error()));
    node.node_type = label->text;
    if (label->param) node.label_params.push_back(ParamLabel{0, *label->param});
    return {};
  };
  if (c.at(K::Colon)) {
    ++c.pos;
    if (auto st = read_type(); !st) return std::unexpected(std::move(st.error()));
  } else if (c.at(K::Identifier)) {
    node.variable = c.peek()->text;
    ++c.pos;
    if (c.at(K::Colon)) {
      ++c.pos;
      if (auto st = read_type(); !st) return std::unexpected(std::move(st.error()));
    }
  }
  // The loop below dereferences `node_type` to seed the list of alternatives, so a pipe without a
  // first label must be refused here.
  if (c.at(K::Pipe) && !node.node_type) return std::unexpected("Label alternation needs a first label: (n:A|B)");
  // The slot of each alternative written so far: a repeated one is kept once, at its first place. Looked up
  // by hash, as a statement may list many thousands of alternatives.
  hashing::FlatHashMap<std::string, std::size_t> alternative_slots;
  while (c.at(K::Pipe)) {
    ++c.pos;
    auto label = parse_pattern_parameter(c, "Expected node label name after '|'. Example: (n:Law|Regulation)");
    if (!label) return std::unexpected(std::move(label.error()));
    // The list is created only at the first pipe and starts with the label already read. For
    // (n:A|B), `node_type` stays A and `alt_labels` becomes [A, B]; a node with a single label has
    // no list.
    if (!node.alt_labels) {
      node.alt_labels = std::vector<std::string>{*node.node_type};
      alternative_slots.emplace(*node.node_type, 0);
    }
    auto& alts = *node.alt_labels;
    // The size before insertion is the slot a new label will take. For a repeated one the existing
    // slot comes back: (n:A|$x|$x) gives [A, $x], and both parameter entries point to slot 1.
    const auto [it, added] = alternative_slots.try_emplace(label->text, alts.size());
    if (added) alts.push_back(label->text);
    if (label->param) node.label_params.push_back(ParamLabel{it->second, *label->param});
  }
  while (c.at(K::Colon)) {
    if (node.alt_labels) {
      return std::unexpected(
          "Cannot mix label alternation '|' with a ':' label chain in one node pattern \u2014 write (n:A|B) or "
          "(n:A:B), or split the predicate into WHERE");
    }
    ++c.pos;
    auto label = parse_pattern_parameter(c, "Expected node label name after ':'. Example: (n:Person:Manager)");
    if (!label) return std::unexpected(std::move(label.error()));
    node.extra_labels.push_back(label->text);
    // The size is taken after the push, so the first chained label gets index 1, leaving 0 to
    // `node_type`.
    if (label->param) node.label_params.push_back(ParamLabel{node.extra_labels.size(), *label->param});
  }
  if (c.at(K::LBrace)) {
    auto props = parse_pattern_properties(c);
    if (!props) return std::unexpected(std::move(props.error()));
    node.properties = std::move(*props);
  }
  if (auto st = pattern_expect_token(c, K::RParen); !st) return std::unexpected(std::move(st.error()));
  return node;
}

// The upper bound used when a variable-length path names none. A written maximum may exceed it.
constexpr std::uint64_t kDefaultHopCeiling = 10;

// Rejects negative counts before the callers cast to an unsigned type, where -1 would turn into a
// huge hop count.
R<std::int64_t> hop_count(const PatternToken& t) {
  if (t.int_value < 0) {
    return std::unexpected("Invalid hop count " + std::to_string(t.int_value) +
                           " in variable-length path: hop counts must not be negative. Examples: *2, *1..3, *..5, *1..");
  }
  return t.int_value;
}

// Called with the cursor on the star. Results by form: `*` gives 1 to 10, `*2` gives 2 to 2,
// `*1..3` gives 1 to 3, `*2..` gives 2 to 10 and `*..5` gives 1 to 5. `var_length_max_written`
// records whether the upper bound comes from the text, since a written 10 and the default look the
// same in the pair.
std::expected<void, std::string> parse_var_length(PatternCursor& c, EdgePattern& edge) {
  ++c.pos;  // *
  std::uint64_t min = 1;
  std::uint64_t max = kDefaultHopCeiling;
  bool max_written = false;
  if (c.at(K::IntLit)) {
    auto n = hop_count(*c.peek());
    if (!n) return std::unexpected(std::move(n.error()));
    ++c.pos;
    min = static_cast<std::uint64_t>(*n);
    if (c.at(K::DotDot)) {
      ++c.pos;
      if (c.at(K::IntLit)) {
        auto m = hop_count(*c.peek());
        if (!m) return std::unexpected(std::move(m.error()));
        ++c.pos;
        max = static_cast<std::uint64_t>(*m);
        max_written = true;
      } else if (c.at(K::RBracket) || c.at(K::LBrace)) {
        // Raises the ceiling to the minimum when that is larger: `*15..` becomes 15 to 15, where a
        // plain 10 would fail the range check below.
        max = std::max(kDefaultHopCeiling, min);
      } else {
        return std::unexpected("Expected max hop count after '..'. Examples: *1..3 (1 to 3 hops), *2.. (2 or more hops)");
      }
    } else {
      max = min;
      max_written = true;
    }
  } else if (c.at(K::DotDot)) {
    ++c.pos;
    // `*..` alone bounds neither end: one hop or more, up to the default ceiling, as a bare `*`.
    if (c.at(K::RBracket) || c.at(K::LBrace)) {
      edge.var_length = std::pair{min, max};
      edge.var_length_max_written = false;
      return {};
    }
    if (!c.at(K::IntLit)) return std::unexpected("Expected max hop count after '*..'. Example: *..3 means up to 3 hops");
    auto m = hop_count(*c.peek());
    if (!m) return std::unexpected(std::move(m.error()));
    ++c.pos;
    max = static_cast<std::uint64_t>(*m);
    // The minimum keeps its starting value of 1 here, so `*..0` becomes 1 to 0 and is refused by
    // the range check.
    max_written = true;
  } else if (!c.at(K::RBracket) && !c.at(K::LBrace)) {
    // A closing bracket or an opening brace directly after the star is the bare `*`, which falls
    // through with the defaults.
    return std::unexpected("Expected integer after '*' for variable-length path. Examples: *2, *1..3, *..5, *1..");
  }
  if (min > max) {
    const std::string a = std::to_string(min);
    const std::string b = std::to_string(max);
    return std::unexpected("Invalid variable-length range *" + a + ".." + b + ": minimum hop count (" + a +
                           ") exceeds maximum (" + b + "). Use *" + b + ".." + a + " instead.");
  }
  edge.var_length = std::pair{min, max};
  edge.var_length_max_written = max_written;
  return {};
}

// Reads from the optional `<` through both dashes to the optional `>`. The bracket part may be
// missing, so `--` and `-->` parse as edges without variable, type or properties.
R<EdgePattern> parse_pattern_edge(PatternCursor& c) {
  EdgePattern edge;
  const bool left = c.at(K::LessThan);
  if (left) ++c.pos;
  if (auto st = pattern_expect_token(c, K::Dash); !st) return std::unexpected(std::move(st.error()));
  if (c.at(K::LBracket)) {
    ++c.pos;
    if (c.at(K::Identifier)) {
      edge.variable = c.peek()->text;
      ++c.pos;
    }
    if (c.at(K::Colon)) {
      ++c.pos;
      auto type = parse_pattern_parameter(
          c, "Expected connection/edge type after ':'. Example: -[:KNOWS]->, -[e:WORKS_AT]-> or -[:$type]->");
      if (!type) return std::unexpected(std::move(type.error()));
      edge.connection_type = type->text;
      if (type->param) edge.type_params.push_back(ParamLabel{0, *type->param});
      while (c.at(K::Pipe)) {
        ++c.pos;
        // The colon may be repeated after the pipe, so [:A|:B] reads the same as [:A|B].
        if (c.at(K::Colon)) ++c.pos;
        auto alt = parse_pattern_parameter(c, "Expected connection/edge type after '|'. Example: -[:KNOWS|LIKES]->");
        if (!alt) return std::unexpected(std::move(alt.error()));
        // As with node labels, the list appears only with a second type and includes the first
        // one, so [:A|B] gives [A, B] while `connection_type` stays A.
        if (!edge.connection_types) edge.connection_types = std::vector<std::string>{*edge.connection_type};
        edge.connection_types->push_back(alt->text);
        // The type was just appended, so its index is the size less one; in [:A|$t] the parameter
        // t gets index 1.
        if (alt->param) edge.type_params.push_back(ParamLabel{edge.connection_types->size() - 1, *alt->param});
      }
    }
    if (c.at(K::Star)) {
      if (auto st = parse_var_length(c, edge); !st) return std::unexpected(std::move(st.error()));
    }
    if (c.at(K::LBrace)) {
      auto props = parse_pattern_properties(c);
      if (!props) return std::unexpected(std::move(props.error()));
      edge.properties = std::move(*props);
    }
    if (auto st = pattern_expect_token(c, K::RBracket); !st) return std::unexpected(std::move(st.error()));
  }
  if (auto st = pattern_expect_token(c, K::Dash); !st) return std::unexpected(std::move(st.error()));
  const bool right = c.at(K::GreaterThan);
  if (right) ++c.pos;
  // Arrows at both ends, as no arrow, take the relationship in either direction.
  edge.direction = left == right ? EdgeDirection::Both : left ? EdgeDirection::Incoming : EdgeDirection::Outgoing;
  return edge;
}

}  // namespace

// A pattern is a node followed by any number of edge and node pairs, so nodes sit at even indexes
// and edges at odd ones. An edge must be followed by a node, and an empty token list fails on the
// missing parenthesis of the first node.
std::expected<CollectedPattern, std::string> parse_pattern_tokens(const std::vector<PatternToken>& tokens) {
  PatternCursor c{tokens, 0, 0, {}};
  Pattern pattern;
  auto first = parse_pattern_node(c);
  if (!first) return std::unexpected(std::move(first.error()));
  pattern.elements.push_back(PatternElement{std::move(*first)});
  while (c.at(K::Dash) || c.at(K::LessThan)) {
    // The size before the push is the index this edge will have; it is set again for the node that
    // follows. In (a)-[r]->(b) the edge is element 1 and the second node is element 2.
    c.element = pattern.elements.size();
    auto edge = parse_pattern_edge(c);
    if (!edge) return std::unexpected(std::move(edge.error()));
    pattern.elements.push_back(PatternElement{std::move(*edge)});
    c.element = pattern.elements.size();
    auto node = parse_pattern_node(c);
    if (!node) return std::unexpected(std::move(node.error()));
    pattern.elements.push_back(PatternElement{std::move(*node)});
  }
  // The loop ends at the first token that cannot start an edge, so leftover tokens, such as a
  // second node directly after the first, are reported here instead of being dropped.
  if (c.pos < c.tokens.size()) {
    return std::unexpected("unexpected trailing input after pattern: " + render_pattern_token(c.tokens[c.pos]));
  }
  return CollectedPattern{std::move(pattern), std::move(c.inline_values)};
}

}  // namespace tessel::graph::languages::cypher
