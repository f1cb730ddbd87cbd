/*
 * Turns a parsed query or expression back into Cypher text that should parse to the same tree. The
 * two format functions at the end start an empty string, and the put functions below them walk the
 * tree and append to that one string, so the order of calls is the order of the text. Names,
 * strings and numbers are escaped at the leaves, while each parent decides whether a child needs
 * brackets. Brackets are a matter of meaning as well as looks: a missing pair changes how the text
 * groups, and a needless pair costs the parser a nesting level. Several branches therefore exist
 * just to keep two similar spellings apart when the text is read again.
 */
#include "graph/languages/cypher/parser/cypher_text.hpp"

#include <algorithm>
#include <cmath>

#include "graph/languages/cypher/parser/operator_symbols.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"
#include "graph/languages/cypher/structural_text.hpp"
#include "graph/languages/cypher/tokenizer.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// The declarations come first because the writers call each other in a circle: a CASE expression
// holds conditions, a comparison holds expressions, and a subquery clause holds a whole query with
// clauses of its own.
void put_expr(std::string& out, const Expression& e);
void put_pred(std::string& out, const Predicate& p);
void put_clauses(std::string& out, const std::vector<Clause>& clauses);
void put_query(std::string& out, const CypherQuery& q);

// A name is written bare when it reads back as the same identifier, else between backticks.
void put_name(std::string& out, std::string_view name) {
  // The first character is tested apart from the rest because a digit may follow but not lead: n2
  // stays bare, 2n is quoted. An empty name is never plain and comes out as two backticks. Bytes
  // outside ASCII fail the test too, so accented names are quoted.
  bool plain = !name.empty() && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z') || name[0] == '_');
  for (const char ch : name) {
    plain = plain && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_');
  }
  // A name made of plain letters can still be a keyword, and written bare it could be read as that
  // keyword, so it is quoted as well.
  if (plain && !keyword_token_of(name)) {
    out += name;
    return;
  }
  // A backtick inside the name is doubled, so that it does not end the quoted name early: a`b is
  // written `a``b`.
  out += '`';
  for (const char ch : name) {
    if (ch == '`') out += "``";
    else out += ch;
  }
  out += '`';
}

// A parameter label already carries its dollar sign in the text and must go out untouched. Through
// put_name the dollar sign would force backticks, and the label would read back as a fixed name
// instead of a parameter.
void put_label(std::string& out, std::string_view label, bool is_param) {
  if (is_param) out += label;  // "$name"
  else put_name(out, label);
}

// The backslash is escaped along with the quote, or a text ending in a backslash would swallow the
// closing quote. For example, it's becomes 'it\'s'. Bytes without a case of their own, UTF-8
// sequences included, are copied as they are.
void put_string(std::string& out, std::string_view s) {
  out += '\'';
  for (const char ch : s) {
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += ch;
    }
  }
  out += '\'';
}

void put_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case datatypes::ValueKind::Int64: out += std::to_string(v.as_int64()); return;
    case datatypes::ValueKind::Float64: {
      const double d = v.as_float64();
      // Infinity has no digits to print, so a number beyond the range of a double stands in for
      // it: the largest double is about 1.8e308, and 1e999 overflows to infinity when converted.
      // The sign is written by hand.
      if (std::isinf(d)) out += d < 0 ? "-1e999" : "1e999";
      else append_structural_float(out, d);
      return;
    }
    case datatypes::ValueKind::String: put_string(out, v.as_string()); return;
    case datatypes::ValueKind::Boolean: out += v.as_boolean() ? "true" : "false"; return;
    case datatypes::ValueKind::Null: out += "null"; return;
    case datatypes::ValueKind::List: {
      out += '[';
      bool first = true;
      for (const auto& item : v.as_list()) {
        if (!first) out += ", ";
        first = false;
        put_value(out, item);
      }
      out += ']';
      return;
    }
    default: out += "null"; return;  // the parser writes no other kind of literal
  }
}

// Tells whether an expression can stand as a tight operand without brackets. The case numbers are
// positions in the variant of Expression, so adding or moving an alternative there means
// renumbering them here; the compiler does not notice a mismatch.
bool is_atomic(const Expression& e) {
  switch (e.v.index()) {
    case 4: case 5: case 6: case 7: case 8: case 9:  // arithmetic
    case 10:                                       // Negate
    case 19: case 20:                              // IsNull, IsNotNull
    case 24:                                       // PredicateExpr
      return false;
    default: break;
  }
  // A negative literal is printed with a leading minus and so needs the same care as a negation:
  // adding -1 to a gives a + (-1). The test uses signbit rather than a comparison with zero
  // because -0.0 is not less than zero, yet prints its sign.
  if (const auto* lit = e.as<expr::Literal>()) {
    const auto& v = lit->value;
    if (v.kind() == datatypes::ValueKind::Int64) return v.as_int64() >= 0;
    if (v.kind() == datatypes::ValueKind::Float64) return !std::signbit(v.as_float64());
  }
  return true;
}

// Used where the neighbouring operator binds tightly. A sum multiplied by c comes out as (a + b) *
// c, while a variable, a call or a literal that is not negative gets no brackets.
void put_operand(std::string& out, const Expression& e) {
  if (is_atomic(e)) {
    put_expr(out, e);
    return;
  }
  out += '(';
  put_expr(out, e);
  out += ')';
}

// Where the grammar reads an additive operand (comparison sides, IN, string matches, SKIP, LIMIT, list sources,
// subscripts) only a condition needs brackets; brackets around arithmetic would cost a nesting level.
void put_additive_operand(std::string& out, const Expression& e) {
  // Differs from put_operand for arithmetic and negative numbers: a limit of 1 + 2 is written
  // without brackets here, and put_operand would add them.
  if (!e.as<expr::PredicateExpr>()) {
    put_expr(out, e);
    return;
  }
  out += '(';
  put_expr(out, e);
  out += ')';
}

// The separator goes before every item but the first, so an empty list writes nothing and no
// separator trails. The callback does the writing and has to append to the same string.
template <typename T, typename F>
void put_list(std::string& out, const std::vector<T>& items, F each, std::string_view sep = ", ") {
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += sep;
    first = false;
    each(item);
  }
}

void put_exprs(std::string& out, const std::vector<Expression>& items) {
  put_list(out, items, [&](const Expression& e) { put_expr(out, e); });
}

void put_order_item(std::string& out, const OrderItem& item) {
  put_expr(out, *item.expression);
  // Ascending is the unwritten default, so ASC is not printed. The placement of nulls is printed
  // just when the item records one, which keeps an unstated placement unstated.
  if (!item.ascending) out += " DESC";
  if (item.nulls) out += *item.nulls == NullsOrder::First ? " NULLS FIRST" : " NULLS LAST";
}

// Parameter records are kept beside the labels and tied to them by slot number. For a list of
// alternatives the slot is the index in that list; for a main label with extra labels, slot 0 is
// the main one and extra label k has slot k + 1.
bool has_param_slot(const std::vector<ParamLabel>& params, std::uint64_t slot) {
  for (const auto& p : params)
    if (p.slot == slot) return true;
  return false;
}

void put_matchers(std::string& out, const PropertyMatchers& props) {
  out += '{';
  bool first = true;
  for (const auto& [key, m] : props) {
    if (!first) out += ", ";
    first = false;
    put_name(out, key);
    out += ": ";
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          // Each kind of matcher has its own spelling: a constant, a parameter, a variable, a
          // property of another variable, or, in the last branch, a general expression. A
          // parameter name is held without its dollar sign here, unlike a label, so the sign is
          // added.
          if constexpr (std::is_same_v<T, matcher::Equals>) put_value(out, x.value);
          else if constexpr (std::is_same_v<T, matcher::EqualsParam>) out += "$" + x.name;
          else if constexpr (std::is_same_v<T, matcher::EqualsVar>) put_name(out, x.name);
          else if constexpr (std::is_same_v<T, matcher::EqualsNodeProp>) {
            put_name(out, x.var);
            out += '.';
            put_name(out, x.prop);
          } else {
            put_expr(out, *x.expr);
          }
        },
        m.v);
  }
  out += '}';
}

void put_node(std::string& out, const NodePattern& n) {
  out += '(';
  if (n.variable) put_name(out, *n.variable);
  if (n.alt_labels) {
    // The alternatives go out in the order that reproduces the parameter records: each parameter entry at its
    // place, a parameter written again repeated where it was, plain alternatives before the next parameter.
    const auto& alts = *n.alt_labels;
    // The emitted flags and the next index work together: next walks the alternatives in order,
    // and the flags stop one already written for a parameter from being written twice. With
    // alternatives A, $p, B and one record for slot 1, the loop writes :A, then |$p, and the
    // closing loop adds |B.
    std::vector<bool> emitted(alts.size(), false);
    std::size_t written = 0;
    std::size_t next = 0;
    const auto emit = [&](std::size_t slot) {
      out += written == 0 ? ":" : "|";
      put_label(out, alts[slot], has_param_slot(n.label_params, slot));
      emitted[slot] = true;
      ++written;
    };
    for (const auto& p : n.label_params) {
      // A record whose slot lies past the alternatives is passed over, since both the flags and
      // the labels are indexed by it.
      if (p.slot >= alts.size()) continue;
      for (; next < p.slot; ++next)
        if (!emitted[next]) emit(next);
      // A second record for a slot already written means that the parameter stood in the pattern
      // more than once. With the single alternative $p and two records for slot 0, the result is
      // :$p|$p.
      if (emitted[p.slot]) {
        out += "|$" + p.param;
        ++written;
      } else {
        emit(p.slot);
      }
    }
    for (; next < alts.size(); ++next)
      if (!emitted[next]) emit(next);
    // One alternative written twice is still an alternation.
    if (written == 1) {
      out += '|';
      put_label(out, alts.front(), has_param_slot(n.label_params, 0));
    }
  } else if (n.node_type) {
    out += ':';
    put_label(out, *n.node_type, has_param_slot(n.label_params, 0));
    for (std::size_t k = 0; k < n.extra_labels.size(); ++k) {
      out += ':';
      put_label(out, n.extra_labels[k], has_param_slot(n.label_params, k + 1));
    }
  }
  if (n.properties) {
    out += ' ';
    put_matchers(out, *n.properties);
  }
  out += ')';
}

void put_edge(std::string& out, const EdgePattern& e) {
  // The arrow is split around the brackets: an incoming edge puts its head on the left, an
  // outgoing one on the right at the end of this function, and any other direction gets no head at
  // all.
  out += e.direction == EdgeDirection::Incoming ? "<-[" : "-[";
  if (e.variable) put_name(out, *e.variable);
  if (e.connection_types) {
    for (std::size_t k = 0; k < e.connection_types->size(); ++k) {
      out += k == 0 ? ":" : "|";
      put_label(out, (*e.connection_types)[k], has_param_slot(e.type_params, k));
    }
  } else if (e.connection_type) {
    out += ':';
    put_label(out, *e.connection_type, has_param_slot(e.type_params, 0));
  }
  if (e.var_length) {
    const auto [min, max] = *e.var_length;
    // Whether the upper bound was written is recorded apart from its value, because the value
    // alone cannot tell. With no written bound, 1 and 10 give * and a minimum of 2 gives *2.. with
    // the maximum left out. With a written bound, 3 and 3 give *3, and 1 and 10 give *1..10.
    if (!e.var_length_max_written) {
      out += (min == 1 && max == 10) ? "*" : "*" + std::to_string(min) + "..";
    } else if (min == max) {
      out += "*" + std::to_string(min);
    } else {
      out += "*" + std::to_string(min) + ".." + std::to_string(max);
    }
  }
  if (e.properties) {
    out += ' ';
    put_matchers(out, *e.properties);
  }
  out += e.direction == EdgeDirection::Outgoing ? "]->" : "]-";
}

void put_pattern(std::string& out, const Pattern& p) {
  for (const auto& el : p.elements) {
    if (const auto* n = std::get_if<NodePattern>(&el.v)) put_node(out, *n);
    else put_edge(out, std::get<EdgePattern>(el.v));
  }
}

// The group numbers run parallel to the patterns, and a change between neighbours starts a new
// MATCH. Patterns a, b, c in groups 0, 0, 1 come out as a, b MATCH c. With more than one pattern,
// groups must be at least as long as patterns.
void put_pattern_groups(std::string& out, const std::vector<Pattern>& patterns, const std::vector<std::uint64_t>& groups) {
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    if (k > 0) out += (groups[k] != groups[k - 1]) ? " MATCH " : ", ";
    put_pattern(out, patterns[k]);
  }
}

void put_subquery(std::string& out, std::string_view head, const std::vector<Pattern>& patterns,
                  const std::vector<std::uint64_t>& groups, const std::optional<Owned<Predicate>>& where) {
  out += head;
  out += " { ";
  put_pattern_groups(out, patterns, groups);
  if (where) {
    out += " WHERE ";
    put_pred(out, **where);
  }
  out += " }";
}

// Only the logical operators bind looser than an operand of AND, OR, XOR and NOT. Brackets around anything
// else would also be wrong: a bracketed text such as (n {.a} = 1) or (COUNT { ... } > 1) reads as a pattern.
void put_pred_operand(std::string& out, const Predicate& p) {
  if (!p.as<pred::And>() && !p.as<pred::Or>() && !p.as<pred::Xor>()) {
    put_pred(out, p);
    return;
  }
  out += '(';
  put_pred(out, p);
  out += ')';
}

void put_pred(std::string& out, const Predicate& p) {
  // Conditions nest as deeply as the statement does, and every level is a call here. A true result
  // means that the inner call has already written all of p into the same string, so this call must
  // stop or the text would appear twice.
  if (rerun_on_fresh_stack([&] { put_pred(out, p); })) return;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          put_additive_operand(out, *x.left);
          // A truth test is the expression written alone where a condition stands; read back, it is one again.
          if (x.truth_test) return;
          out += ' ';
          out += comparison_symbol(x.op);
          out += ' ';
          put_additive_operand(out, *x.right);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> ||
                             std::is_same_v<T, pred::Xor>) {
          // Chains are left-deep as written; brackets on the left would cost a nesting level per term.
          if (x.left->template as<T>()) put_pred(out, *x.left);
          else put_pred_operand(out, *x.left);
          out += std::is_same_v<T, pred::And> ? " AND " : std::is_same_v<T, pred::Or> ? " OR " : " XOR ";
          put_pred_operand(out, *x.right);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          out += "NOT ";
          put_pred_operand(out, *x.operand);
        } else if constexpr (std::is_same_v<T, pred::IsNull>) {
          put_operand(out, *x.operand);
          out += " IS NULL";
        } else if constexpr (std::is_same_v<T, pred::IsNotNull>) {
          put_operand(out, *x.operand);
          out += " IS NOT NULL";
        } else if constexpr (std::is_same_v<T, pred::In>) {
          put_operand(out, *x.expr);
          out += " IN [";
          put_exprs(out, x.list);
          out += ']';
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          put_operand(out, *x.expr);
          out += std::is_same_v<T, pred::StartsWith> ? " STARTS WITH "
                 : std::is_same_v<T, pred::EndsWith> ? " ENDS WITH "
                                                     : " CONTAINS ";
          put_operand(out, *x.pattern);
        } else if constexpr (std::is_same_v<T, pred::Exists>) {
          // The round form has room for one bare pattern, so it is used when the condition was a
          // pattern predicate with a single pattern and no WHERE. Everything else takes the
          // braces, which can also hold several groups and a condition.
          if (x.pattern_predicate && x.patterns.size() == 1 && !x.where_clause) {
            out += "EXISTS(";
            put_pattern(out, x.patterns.front());
            out += ')';
          } else {
            put_subquery(out, "EXISTS", x.patterns, x.pattern_groups, x.where_clause);
          }
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          put_operand(out, *x.expr);
          out += " IN ";
          // A bracket right after IN would read back as the written-list form.
          std::string list;
          put_operand(list, *x.list_expr);
          if (!list.empty() && list.front() == '[') list = "(" + list + ")";
          out += list;
        } else {
          put_name(out, x.variable);
          out += ':';
          put_label(out, x.label, x.label_param.has_value());
        }
      },
      p.v);
}

// A dotted name is quoted segment by segment, because backticks around the whole would turn the
// dots into part of one name: with the segments a and b c, the result is a.`b c`.
void put_call_name(std::string& out, std::string_view name) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    const std::string_view seg = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // This exception covers the whole name contains in lower case and writes it bare without
    // asking put_name. In a dotted name, the same segment takes the usual path.
    if (seg == "contains" && start == 0 && dot == std::string_view::npos) out += seg;
    else put_name(out, seg);
    if (dot == std::string_view::npos) break;
    out += '.';
    start = dot + 1;
  }
}

void put_expr(std::string& out, const Expression& e) {
  // As in put_pred, true means that the expression is already written. The guard sits in both
  // functions because nesting can pass through either of them.
  if (rerun_on_fresh_stack([&] { put_expr(out, e); })) return;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
          put_name(out, x.variable);
          out += '.';
          put_name(out, x.property);
        } else if constexpr (std::is_same_v<T, expr::Variable>) {
          put_name(out, x.name);
        } else if constexpr (std::is_same_v<T, expr::Literal>) {
          put_value(out, x.value);
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          put_call_name(out, x.name);
          out += '(';
          if (x.distinct) out += "DISTINCT ";
          put_exprs(out, x.args);
          out += ')';
        } else if constexpr (kIsArithmeticBinary<T>) {
          // Operators of one level chain to the left without brackets, as they were written.
          constexpr bool additive =
              std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> || std::is_same_v<T, expr::Concat>;
          const Expression& left = *x.left;
          // Only the left operand may drop its brackets, and only within its own level. (a - b) -
          // c becomes a - b - c, but a - (b - c) keeps its brackets, since losing them would
          // change the result. A product on the left of a sum is bracketed too: (a * b) + c.
          const bool same_level =
              additive ? (left.template as<expr::Add>() || left.template as<expr::Subtract>() ||
                          left.template as<expr::Concat>())
                       : (left.template as<expr::Multiply>() || left.template as<expr::Divide>() ||
                          left.template as<expr::Modulo>());
          if (same_level) put_expr(out, left);
          else put_operand(out, left);
          out += ' ';
          out += arithmetic_symbol<T>();
          out += ' ';
          put_operand(out, *x.right);
        } else if constexpr (std::is_same_v<T, expr::Negate>) {
          out += '-';
          // A negation inside a negation is written without brackets, which saves a nesting level
          // for each sign. A negative literal is not a Negate node, so it takes the other path:
          // negating -5 gives -(-5).
          if (x.operand->template as<expr::Negate>()) put_expr(out, *x.operand);
          else put_operand(out, *x.operand);
        } else if constexpr (std::is_same_v<T, expr::IsNull>) {
          put_operand(out, *x.operand);
          out += " IS NULL";
        } else if constexpr (std::is_same_v<T, expr::IsNotNull>) {
          put_operand(out, *x.operand);
          out += " IS NOT NULL";
        } else if constexpr (std::is_same_v<T, expr::Star>) {
          out += '*';
        } else if constexpr (std::is_same_v<T, expr::ListLiteral>) {
          out += '[';
          put_exprs(out, x.items);
          out += ']';
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          out += "CASE";
          // The operand is present in the form that compares one value with each WHEN. Without it,
          // every WHEN stands on its own. A WHEN holds either a condition or an expression, and
          // each goes to its own writer.
          if (x.operand) {
            out += ' ';
            put_expr(out, **x.operand);
          }
          for (const auto& [cond, result] : x.when_clauses) {
            out += " WHEN ";
            if (const auto* p = std::get_if<Owned<Predicate>>(&cond.v)) put_pred(out, **p);
            else put_expr(out, *std::get<Owned<Expression>>(cond.v));
            out += " THEN ";
            put_expr(out, *result);
          }
          if (x.else_expr) {
            out += " ELSE ";
            put_expr(out, **x.else_expr);
          }
          out += " END";
        } else if constexpr (std::is_same_v<T, expr::Parameter>) {
          out += '$';
          out += x.name;
        } else if constexpr (std::is_same_v<T, expr::ListComprehension>) {
          out += '[';
          put_name(out, x.variable);
          out += " IN ";
          put_operand(out, *x.list_expr);
          if (x.filter) {
            out += " WHERE ";
            put_pred(out, **x.filter);
          }
          if (x.map_expr) {
            out += " | ";
            put_expr(out, **x.map_expr);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          put_operand(out, *x.expr);
          out += '[';
          put_operand(out, *x.index);
          out += ']';
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          put_operand(out, *x.expr);
          out += '[';
          // Either bound may be absent and the dots are written regardless, which is what
          // separates a slice from a subscript: xs[..2], xs[1..] and xs[..] are all possible. A
          // negative bound gets brackets from put_operand, as in xs[(-3)..].
          if (x.start) put_operand(out, **x.start);
          out += "..";
          if (x.end) put_operand(out, **x.end);
          out += ']';
        } else if constexpr (std::is_same_v<T, expr::MapProjection>) {
          put_name(out, x.variable);
          out += " {";
          put_list(out, x.items, [&](const expr::MapProjectionItem& item) {
            if (const auto* p = std::get_if<expr::MapProjectionItem::Property>(&item.v)) {
              out += '.';
              put_name(out, p->name);
            } else if (std::holds_alternative<expr::MapProjectionItem::AllProperties>(item.v)) {
              out += ".*";
            } else {
              const auto& a = std::get<expr::MapProjectionItem::Alias>(item.v);
              put_name(out, a.key);
              out += ": ";
              put_expr(out, *a.expr);
            }
          });
          out += '}';
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          out += '{';
          put_list(out, x.entries, [&](const std::pair<std::string, Expression>& entry) {
            put_name(out, entry.first);
            out += ": ";
            put_expr(out, entry.second);
          });
          out += '}';
        } else if constexpr (std::is_same_v<T, expr::QuantifiedList>) {
          // The table is indexed by the numeric value of the quantifier, so its order must follow
          // the order of that enum. A new quantifier needs an entry here, or the index runs past
          // the end.
          static constexpr std::string_view kNames[] = {"any", "all", "none", "single"};
          out += kNames[static_cast<std::size_t>(x.quantifier)];
          out += '(';
          put_name(out, x.variable);
          out += " IN ";
          put_operand(out, *x.list_expr);
          out += " WHERE ";
          put_pred(out, *x.filter);
          out += ')';
        } else if constexpr (std::is_same_v<T, expr::Reduce>) {
          out += "reduce(";
          put_name(out, x.accumulator);
          out += " = ";
          put_expr(out, *x.init);
          out += ", ";
          put_name(out, x.variable);
          out += " IN ";
          put_operand(out, *x.list_expr);
          out += " | ";
          put_expr(out, *x.body);
          out += ')';
        } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
          // The condition is written without brackets of its own, because the need depends on the
          // place: a function argument can take it bare, while put_operand and
          // put_additive_operand add brackets around it.
          put_pred(out, *x.predicate);
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          // A variable followed by a name would read back as the plain property access.
          if (x.expr->template as<expr::Variable>()) {
            out += '(';
            put_expr(out, *x.expr);
            out += ')';
          } else {
            put_operand(out, *x.expr);
          }
          out += '.';
          put_name(out, x.property);
        } else if constexpr (std::is_same_v<T, expr::WindowFunction>) {
          put_call_name(out, x.name);
          out += '(';
          if (x.distinct) out += "DISTINCT ";
          put_exprs(out, x.args);
          out += ") OVER (";
          if (!x.partition_by.empty()) {
            out += "PARTITION BY ";
            put_list(out, x.partition_by, [&](const Expression& k) { put_operand(out, k); });
          }
          if (!x.order_by.empty()) {
            // The space is needed just when both parts are present; with an ordering alone, the
            // text starts right after the opening bracket.
            if (!x.partition_by.empty()) out += ' ';
            out += "ORDER BY ";
            put_list(out, x.order_by, [&](const OrderItem& item) { put_order_item(out, item); });
          }
          out += ')';
        } else if constexpr (std::is_same_v<T, expr::CountSubquery>) {
          put_subquery(out, "COUNT", x.patterns, x.pattern_groups, x.where_clause);
        } else {
          out += '[';
          if (x.path_variable) {
            put_name(out, *x.path_variable);
            out += " = ";
          }
          put_pattern(out, *x.pattern);
          if (x.where_clause) {
            out += " WHERE ";
            put_pred(out, **x.where_clause);
          }
          out += " | ";
          put_expr(out, *x.map_expr);
          out += ']';
        }
      },
      e.v);
}

void put_items(std::string& out, const std::vector<ReturnItem>& items) {
  put_list(out, items, [&](const ReturnItem& item) {
    // The written text of an unaliased item reads back as the same expression and keeps its display.
    if (item.display) {
      out += *item.display;
      return;
    }
    put_expr(out, item.expression);
    if (item.alias) {
      out += " AS ";
      put_name(out, *item.alias);
    }
  });
}

void put_property_list(std::string& out, const PropertyList& props) {
  out += '{';
  put_list(out, props, [&](const std::pair<std::string, Expression>& entry) {
    put_name(out, entry.first);
    out += ": ";
    put_expr(out, entry.second);
  });
  out += '}';
}

void put_create_node(std::string& out, const CreateNodePattern& n) {
  out += '(';
  if (n.variable) put_name(out, *n.variable);
  if (n.label) {
    out += ':';
    put_label(out, *n.label, has_param_slot(n.label_params, 0));
  }
  for (std::size_t k = 0; k < n.extra_labels.size(); ++k) {
    out += ':';
    put_label(out, n.extra_labels[k], has_param_slot(n.label_params, k + 1));
  }
  if (!n.properties.empty() || n.property_map) {
    out += ' ';
    put_property_list(out, n.properties);
  }
  out += ')';
}

void put_create_pattern(std::string& out, const CreatePattern& p) {
  for (const auto& el : p.elements) {
    if (const auto* n = std::get_if<CreateNodePattern>(&el.v)) {
      put_create_node(out, *n);
      continue;
    }
    const auto& e = std::get<CreateEdgePattern>(el.v);
    out += e.direction == CreateDirection::Incoming ? "<-[" : "-[";
    // The colon and the type are written unconditionally, unlike in put_edge, because an edge to
    // be created holds exactly one type and no list of alternatives.
    if (e.variable) put_name(out, *e.variable);
    out += ':';
    put_label(out, e.connection_type, e.type_param.has_value());
    if (!e.properties.empty()) {
      out += ' ';
      put_property_list(out, e.properties);
    }
    out += e.direction == CreateDirection::Outgoing ? "]->" : "]-";
  }
}

void put_set_items(std::string& out, const std::vector<SetItem>& items) {
  put_list(out, items, [&](const SetItem& item) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          put_name(out, x.variable);
          if constexpr (std::is_same_v<T, set_item::Property>) {
            out += '.';
            put_name(out, x.property);
            // The path continues below the first property. A step holding an expression becomes a
            // subscript and one holding a name becomes a dotted key, so property a with the steps
            // 0 and b gives n.a[0].b = before the value.
            for (const auto& step : x.path) {
              if (const auto* index = std::get_if<Expression>(&step.v)) {
                out += '[';
                put_expr(out, *index);
                out += ']';
              } else {
                out += '.';
                put_name(out, std::get<std::string>(step.v));
              }
            }
            out += " = ";
            put_expr(out, x.expression);
          } else if constexpr (std::is_same_v<T, set_item::Label>) {
            out += ':';
            put_label(out, x.label, x.label_param.has_value());
          } else {
            // The two signs mean different things: = replaces all properties of the entity, while
            // += merges the new ones into those it has.
            out += x.replace ? " = " : " += ";
            put_expr(out, x.expression);
          }
        },
        item.v);
  });
}

void put_match(std::string& out, const MatchClause& m) {
  for (std::size_t k = 0; k < m.patterns.size(); ++k) {
    if (k > 0) out += ", ";
    // Path variables are stored apart from the patterns and point to them by index, so they are
    // looked up for each pattern. A shortest path opens a bracket here, and the second loop closes
    // it after the pattern, as in p = shortestPath((a)-[*]->(b)).
    for (const auto& a : m.path_assignments) {
      if (a.pattern_index != k) continue;
      put_name(out, a.variable);
      out += " = ";
      if (a.is_shortest_path) out += a.all_shortest ? "allShortestPaths(" : "shortestPath(";
    }
    put_pattern(out, m.patterns[k]);
    for (const auto& a : m.path_assignments)
      if (a.pattern_index == k && a.is_shortest_path) out += ')';
  }
}

void put_clause(std::string& out, const Clause& clause) {
  if (rerun_on_fresh_stack([&] { put_clause(out, clause); })) return;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, MatchClause>) {
          out += "MATCH ";
          put_match(out, x);
        } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
          out += "OPTIONAL MATCH ";
          put_match(out, x.match);
          // The condition of an optional match is held inside the match and put_match does not
          // write it, so it is added here.
          if (x.match.where_clause) {
            out += " WHERE ";
            put_pred(out, x.match.where_clause->predicate);
          }
        } else if constexpr (std::is_same_v<T, WhereClause>) {
          out += "WHERE ";
          put_pred(out, x.predicate);
        } else if constexpr (std::is_same_v<T, FilterClause>) {
          out += "FILTER ";
          put_pred(out, x.where.predicate);
        } else if constexpr (std::is_same_v<T, ReturnClause>) {
          out += x.distinct ? "RETURN DISTINCT " : "RETURN ";
          put_items(out, x.items);
          if (x.having) {
            out += " HAVING ";
            put_pred(out, *x.having);
          }
        } else if constexpr (std::is_same_v<T, FinishClause>) {
          out += "FINISH";
        } else if constexpr (std::is_same_v<T, WithClause>) {
          out += x.distinct ? "WITH DISTINCT " : "WITH ";
          put_items(out, x.items);
          if (x.where_clause) {
            out += " WHERE ";
            put_pred(out, x.where_clause->predicate);
          }
        } else if constexpr (std::is_same_v<T, OrderByClause>) {
          out += "ORDER BY ";
          put_list(out, x.items, [&](const OrderItem& item) { put_order_item(out, item); });
        } else if constexpr (std::is_same_v<T, SkipClause>) {
          out += "SKIP ";
          put_additive_operand(out, x.count);
        } else if constexpr (std::is_same_v<T, LimitClause>) {
          out += "LIMIT ";
          put_additive_operand(out, x.count);
        } else if constexpr (std::is_same_v<T, UnwindClause>) {
          out += "UNWIND ";
          put_expr(out, x.expression);
          out += " AS ";
          put_name(out, x.alias);
        } else if constexpr (std::is_same_v<T, LoadCsvClause>) {
          out += x.with_headers ? "LOAD CSV WITH HEADERS FROM " : "LOAD CSV FROM ";
          put_expr(out, x.source);
          out += " AS ";
          put_name(out, x.variable);
          if (x.field_terminator) {
            out += " FIELDTERMINATOR ";
            // The terminator is stored as a character code and goes through put_string to be
            // quoted and escaped: a tab is written as '\t' and a single quote as '\''.
            put_string(out, std::string(1, static_cast<char>(*x.field_terminator)));
          }
        } else if constexpr (std::is_same_v<T, UnionClause>) {
          out += x.kind == SetOperationKind::Union ? (x.all ? "UNION ALL " : "UNION ")
                 : x.kind == SetOperationKind::Intersect ? "INTERSECT "
                                                         : "EXCEPT ";
          // The right side of a set operation is a whole query inside this clause, while the left
          // side is simply the clauses before it. A chain of unions therefore nests to the right.
          put_query(out, *x.query);
        } else if constexpr (std::is_same_v<T, CreateClause>) {
          out += "CREATE ";
          put_list(out, x.patterns, [&](const CreatePattern& p) { put_create_pattern(out, p); });
        } else if constexpr (std::is_same_v<T, SetClause>) {
          out += "SET ";
          put_set_items(out, x.items);
        } else if constexpr (std::is_same_v<T, DeleteClause>) {
          out += x.detach ? "DETACH DELETE " : "DELETE ";
          put_exprs(out, x.expressions);
        } else if constexpr (std::is_same_v<T, RemoveClause>) {
          out += "REMOVE ";
          put_list(out, x.items, [&](const RemoveItem& item) {
            if (const auto* l = std::get_if<remove_item::Label>(&item.v)) {
              put_name(out, l->variable);
              out += ':';
              put_label(out, l->label, l->label_param.has_value());
            } else {
              const auto& p = std::get<remove_item::Property>(item.v);
              put_name(out, p.variable);
              out += '.';
              put_name(out, p.property);
            }
          });
        } else if constexpr (std::is_same_v<T, MergeClause>) {
          out += "MERGE ";
          put_create_pattern(out, x.pattern);
          if (x.on_create) {
            out += " ON CREATE SET ";
            put_set_items(out, *x.on_create);
          }
          if (x.on_match) {
            out += " ON MATCH SET ";
            put_set_items(out, *x.on_match);
          }
        } else if constexpr (std::is_same_v<T, ForeachClause>) {
          out += "FOREACH (";
          put_name(out, x.variable);
          out += " IN ";
          put_expr(out, x.list);
          out += " | ";
          put_clauses(out, x.body);
          out += ')';
        } else if constexpr (std::is_same_v<T, CallClause>) {
          out += "CALL ";
          out += x.procedure_name;
          // A call without brackets and a call with empty ones are different forms: the first
          // takes its arguments from the statement's parameters, the second passes none. The flag
          // keeps them apart, so no parameters still gives ().
          if (!x.arguments_from_parameters) {
            out += '(';
            if (!x.parameters.empty()) put_property_list(out, x.parameters);
            out += ')';
          }
          if (!x.yield_items.empty()) {
            out += " YIELD ";
            put_list(out, x.yield_items, [&](const YieldItem& y) {
              // The star is stored as an ordinary name, and put_name would put it between
              // backticks and make it a column called *.
              if (y.name == "*") {
                out += '*';
                return;
              }
              put_name(out, y.name);
              if (y.alias) {
                out += " AS ";
                put_name(out, *y.alias);
              }
            });
          }
        } else if constexpr (std::is_same_v<T, SchemaCommand>) {
          append_schema_statement(out, x);
        } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
          out += "CALL ";
          switch (x.import.kind) {
            case SubqueryImport::Kind::Named:
              out += '(';
              put_list(out, x.import.names, [&](const std::string& n) { put_name(out, n); });
              out += ") ";
              break;
            case SubqueryImport::Kind::All: out += "(*) "; break;
            case SubqueryImport::Kind::Empty: out += "() "; break;
            case SubqueryImport::Kind::Legacy: break;
          }
          out += "{ ";
          const bool has_union = std::any_of(x.body->clauses.begin(), x.body->clauses.end(),
                                             [](const Clause& cl) { return cl.as<UnionClause>() != nullptr; });
          // The older form imports its variables through a leading WITH, which is held as names in
          // the import and rebuilt here: names a and b give CALL { WITH a, b followed by the body.
          // In a body with a set operation, a WITH written here would stand in front of the first
          // branch alone, so it is left out.
          if (x.import.kind == SubqueryImport::Kind::Legacy && !x.import.names.empty() && !has_union) {
            out += "WITH ";
            put_list(out, x.import.names, [&](const std::string& n) { put_name(out, n); });
            out += ' ';
          }
          put_query(out, *x.body);
          out += " }";
        } else {
          // The size test depends on T, so it is evaluated only if some clause type reaches this
          // branch. A new clause without a writer then stops the build instead of vanishing from
          // the text.
          static_assert(sizeof(T) == 0, "every clause has a Cypher form");
        }
      },
      clause.v);
}

void put_clauses(std::string& out, const std::vector<Clause>& clauses) {
  for (std::size_t k = 0; k < clauses.size(); ++k) {
    if (k > 0) {
      // A WHERE written straight after an OPTIONAL MATCH would be read as the match's own condition; the `;`
      // keeps a separate WHERE clause separate.
      const auto* optional = clauses[k - 1].as<OptionalMatchClause>();
      out += optional != nullptr && !optional->match.where_clause && clauses[k].as<WhereClause>() ? " ; " : " ";
    }
    put_clause(out, clauses[k]);
  }
}

// Also serves nested queries, in unions and CALL bodies. The prefixes EXPLAIN, PROFILE and FOR are
// left to format_query, which writes them once in front of the outermost query.
void put_query(std::string& out, const CypherQuery& q) {
  put_clauses(out, q.clauses);
  if (q.output_format == QueryOutputFormat::Csv) out += " FORMAT CSV";
}

}  // namespace

// Gives other code the same quoting rule as the writers here, so that a name it adds to a
// statement is quoted in the same cases.
void append_cypher_name(std::string& out, std::string_view name) { put_name(out, name); }

std::string format_expression(const Expression& e) {
  std::string out;
  put_expr(out, e);
  return out;
}

std::string format_query(const CypherQuery& q) {
  std::string out;
  if (q.explain) out += "EXPLAIN ";
  if (q.profile) out += "PROFILE ";
  if (q.context) {
    out += "FOR ";
    put_name(out, q.context->axis);
    // With an instant, the expression follows AS OF, bracketed if it is not atomic, because the
    // query text comes straight after it. Without one, the axis is followed by ALL. Both paths end
    // in a space, which separates the prefix from the first clause.
    if (q.context->instant.as_of) {
      out += " AS OF ";
      put_operand(out, *q.context->instant.as_of);
      out += ' ';
    } else {
      out += " ALL ";
    }
  }
  put_query(out, q);
  return out;
}

}  // namespace tessel::graph::languages::cypher
