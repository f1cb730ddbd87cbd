#include "graph/languages/cypher/parser/column_text.hpp"

#include <type_traits>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/operator_symbols.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"
#include "graph/languages/cypher/value_to_string.hpp"

namespace tessel::graph::languages::cypher {
namespace {

void put(std::string& out, const Expression& e);

void put_list(std::string& out, const std::vector<Expression>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    put(out, items[i]);
  }
}

template <int Tag>
void put_binary(std::string& out, const expr::Binary<Tag>& b, std::string_view symbol) {
  put(out, *b.left);
  out += ' ';
  out += symbol;
  out += ' ';
  put(out, *b.right);
}

template <int Tag>
void put_match(std::string& out, const pred::StringMatch<Tag>& m, std::string_view word) {
  put(out, *m.expr);
  out += word;
  put(out, *m.pattern);
}

// The predicates whose short text tells them apart; the others are written whole.
bool has_short_text(const Predicate& p) {
  return p.as<pred::Comparison>() || p.as<pred::StartsWith>() || p.as<pred::EndsWith>() || p.as<pred::Contains>() ||
         p.as<pred::LabelCheck>();
}

// One of the predicates `has_short_text` accepts.
void put_predicate(std::string& out, const Predicate& p) {
  if (const auto* c = p.as<pred::Comparison>()) {
    put(out, *c->left);
    if (c->truth_test) return;
    out += ' ';
    out += comparison_symbol(c->op);
    out += ' ';
    put(out, *c->right);
  } else if (const auto* s = p.as<pred::StartsWith>()) {
    put_match(out, *s, " STARTS WITH ");
  } else if (const auto* s = p.as<pred::EndsWith>()) {
    put_match(out, *s, " ENDS WITH ");
  } else if (const auto* s = p.as<pred::Contains>()) {
    put_match(out, *s, " CONTAINS ");
  } else if (const auto* l = p.as<pred::LabelCheck>()) {
    out += l->variable;
    out += ':';
    out += l->label;
  }
}

void put(std::string& out, const Expression& e) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
          out += x.variable;
          out += '.';
          out += x.property;
        } else if constexpr (std::is_same_v<T, expr::Variable>) {
          out += x.name;
        } else if constexpr (std::is_same_v<T, expr::Literal>) {
          out += value_to_string(x.value);
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          out += x.name;
          out += x.distinct ? "(DISTINCT " : "(";
          put_list(out, x.args);
          out += ')';
        } else if constexpr (kIsArithmeticBinary<T>) {
          put_binary(out, x, arithmetic_symbol<T>());
        } else if constexpr (std::is_same_v<T, expr::Negate>) {
          out += '-';
          put(out, *x.operand);
        } else if constexpr (std::is_same_v<T, expr::Star>) {
          out += '*';
        } else if constexpr (std::is_same_v<T, expr::ListLiteral>) {
          out += '[';
          put_list(out, x.items);
          out += ']';
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          out += format_expression(e);
        } else if constexpr (std::is_same_v<T, expr::Parameter>) {
          out += '$';
          out += x.name;
        } else if constexpr (std::is_same_v<T, expr::ListComprehension>) {
          if (x.filter) {
            out += format_expression(e);
            return;
          }
          out += '[';
          out += x.variable;
          out += " IN ";
          put(out, *x.list_expr);
          if (x.map_expr) {
            out += " | ";
            put(out, **x.map_expr);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          put(out, *x.expr);
          out += '[';
          put(out, *x.index);
          out += ']';
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          put(out, *x.expr);
          out += '[';
          if (x.start) put(out, **x.start);
          out += "..";
          if (x.end) put(out, **x.end);
          out += ']';
        } else if constexpr (std::is_same_v<T, expr::MapProjection>) {
          out += x.variable;
          out += " {";
          for (std::size_t i = 0; i < x.items.size(); ++i) {
            if (i) out += ", ";
            const auto& item = x.items[i].v;
            if (const auto* p = std::get_if<expr::MapProjectionItem::Property>(&item)) {
              out += '.';
              out += p->name;
            } else if (std::holds_alternative<expr::MapProjectionItem::AllProperties>(item)) {
              out += ".*";
            } else {
              const auto& a = std::get<expr::MapProjectionItem::Alias>(item);
              out += a.key;
              out += ": ";
              put(out, *a.expr);
            }
          }
          out += '}';
        } else if constexpr (std::is_same_v<T, expr::IsNull>) {
          put(out, *x.operand);
          out += " IS NULL";
        } else if constexpr (std::is_same_v<T, expr::IsNotNull>) {
          put(out, *x.operand);
          out += " IS NOT NULL";
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          out += '{';
          for (std::size_t i = 0; i < x.entries.size(); ++i) {
            if (i) out += ", ";
            out += x.entries[i].first;
            out += ": ";
            put(out, x.entries[i].second);
          }
          out += '}';
        } else if constexpr (std::is_same_v<T, expr::QuantifiedList> || std::is_same_v<T, expr::Reduce>) {
          out += format_expression(e);
        } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
          if (has_short_text(*x.predicate)) put_predicate(out, *x.predicate);
          else out += format_expression(e);
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          put(out, *x.expr);
          out += '.';
          out += x.property;
        } else if constexpr (std::is_same_v<T, expr::WindowFunction>) {
          out += x.name;
          out += '(';
          if (x.distinct) out += "DISTINCT ";
          put_list(out, x.args);
          out += ") OVER (";
          if (!x.partition_by.empty()) {
            out += "PARTITION BY ";
            put_list(out, x.partition_by);
          }
          if (!x.order_by.empty()) {
            if (!x.partition_by.empty()) out += ' ';
            out += "ORDER BY ";
            for (std::size_t i = 0; i < x.order_by.size(); ++i) {
              if (i) out += ", ";
              put(out, *x.order_by[i].expression);
              if (!x.order_by[i].ascending) out += " DESC";
            }
          }
          out += ')';
        } else if constexpr (std::is_same_v<T, expr::CountSubquery> ||
                             std::is_same_v<T, expr::PatternComprehension>) {
          out += format_expression(e);
        }
      },
      e.v);
}

}  // namespace

std::string column_text(const Expression& e) {
  std::string out;
  put(out, e);
  return out;
}

std::string return_item_column_name(const ReturnItem& item) {
  return item.alias ? *item.alias : column_text(item.expression);
}

}  // namespace tessel::graph::languages::cypher
