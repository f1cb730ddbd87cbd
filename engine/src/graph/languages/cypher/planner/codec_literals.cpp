#include "graph/languages/cypher/planner/codec_literals.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;

class Encoder {
 public:
  explicit Encoder(const LiteralEncoder& encode) : encode_(encode) {}

  void clauses(std::vector<Clause>& list) {
    for (Clause& c : list) clause(c);
  }

 private:
  // A value is replaced only when the codec reads it.
  void value(std::string_view property, Value& v) {
    if (auto stored = encode_(property, v)) v = std::move(*stored);
  }

  void literal(std::string_view property, Expression& e) {
    if (auto* lit = std::get_if<expr::Literal>(&e.v)) value(property, lit->value);
  }

  static const expr::PropertyAccess* property_of(const Expression& e) { return e.as<expr::PropertyAccess>(); }

  void predicate(Predicate& p) {
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> || std::is_same_v<T, pred::Xor>) {
            predicate(*x.left);
            predicate(*x.right);
          } else if constexpr (std::is_same_v<T, pred::Not>) {
            predicate(*x.operand);
          } else if constexpr (std::is_same_v<T, pred::Comparison>) {
            if (x.op != ComparisonOp::Equals && x.op != ComparisonOp::NotEquals) return;
            const auto* left = property_of(*x.left);
            const auto* right = property_of(*x.right);
            if (left != nullptr) literal(left->property, *x.right);
            else if (right != nullptr) literal(right->property, *x.left);
          } else if constexpr (std::is_same_v<T, pred::In>) {
            if (const auto* access = property_of(*x.expr)) {
              for (Expression& item : x.list) literal(access->property, item);
            }
          }
        },
        p.v);
  }

  void where(std::optional<WhereClause>& w) {
    if (w) predicate(w->predicate);
  }

  void match(MatchClause& m) {
    for (Pattern& pattern : m.patterns) {
      for (PatternElement& element : pattern.elements) {
        auto* node = std::get_if<NodePattern>(&element.v);
        if (node == nullptr || !node->properties) continue;  // relationship conditions are left alone
        for (auto& [key, matcher] : *node->properties)
          if (auto* eq = std::get_if<matcher::Equals>(&matcher.v)) value(key, eq->value);
      }
    }
    where(m.where_clause);
  }

  void create_pattern(CreatePattern& pattern) {
    for (CreateElement& element : pattern.elements) {
      if (auto* node = std::get_if<CreateNodePattern>(&element.v)) {
        for (auto& [key, e] : node->properties) literal(key, e);
      }
    }
  }

  void set_items(std::vector<SetItem>& items) {
    for (SetItem& item : items) {
      if (auto* prop = std::get_if<set_item::Property>(&item.v)) literal(prop->property, prop->expression);
    }
  }

  void clause(Clause& c) {
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, MatchClause>) {
            match(x);
          } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
            match(x.match);
          } else if constexpr (std::is_same_v<T, WhereClause>) {
            predicate(x.predicate);
          } else if constexpr (std::is_same_v<T, FilterClause>) {
            predicate(x.where.predicate);
          } else if constexpr (std::is_same_v<T, WithClause>) {
            where(x.where_clause);
          } else if constexpr (std::is_same_v<T, CreateClause>) {
            for (CreatePattern& p : x.patterns) create_pattern(p);
          } else if constexpr (std::is_same_v<T, MergeClause>) {
            create_pattern(x.pattern);
            if (x.on_create) set_items(*x.on_create);
            if (x.on_match) set_items(*x.on_match);
          } else if constexpr (std::is_same_v<T, SetClause>) {
            set_items(x.items);
          } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
            clauses(x.body->clauses);
          } else if constexpr (std::is_same_v<T, UnionClause>) {
            // The other arm compares and stores the same properties as the first.
            clauses(x.query->clauses);
          } else if constexpr (std::is_same_v<T, ForeachClause>) {
            clauses(x.body);
          }
        },
        c.v);
  }

  const LiteralEncoder& encode_;
};

}  // namespace

void encode_codec_literals(std::vector<Clause>& clauses, const LiteralEncoder& encode) { Encoder(encode).clauses(clauses); }

}  // namespace tessel::graph::languages::cypher::planner
