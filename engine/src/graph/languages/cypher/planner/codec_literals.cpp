#include "graph/languages/cypher/planner/codec_literals.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "graph/languages/cypher/parser/record_parts.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;

// Replaces the literals a stored property is compared with or set to by its stored form. Which clause holds
// which part is the shared walk's (record_parts.hpp); the encoder reads only the conditions of WHERE (of
// MATCH, WITH, a WHERE or a filter), the inline properties of MATCH's nodes, what CREATE and MERGE make and
// what SET sets, and the clauses nested in a clause.
class Encoder {
 public:
  explicit Encoder(const LiteralEncoder& encode) : encode_(encode) {}

  void clauses(std::vector<Clause>& list) {
    for (Clause& c : list) visit_clause_parts(c, *this);
  }

  // The parts the shared walk hands on.
  void body(std::vector<Clause>& list) { clauses(list); }
  // The other arm of a set operation compares and stores the same properties as the first.
  void nested(CypherQuery& query) { clauses(query.clauses); }

  void patterns(std::vector<Pattern>& list) {
    for (Pattern& pattern : list) {
      for (PatternElement& element : pattern.elements) {
        auto* node = std::get_if<NodePattern>(&element.v);
        if (node == nullptr || !node->properties) continue;  // relationship conditions are left alone
        for (auto& [key, matcher] : *node->properties)
          if (auto* eq = std::get_if<matcher::Equals>(&matcher.v)) value(key, eq->value);
      }
    }
  }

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

 private:
  // A value is replaced only when the codec reads it.
  void value(std::string_view property, Value& v) {
    if (auto stored = encode_(property, v)) v = std::move(*stored);
  }

  void literal(std::string_view property, Expression& e) {
    if (auto* lit = std::get_if<expr::Literal>(&e.v)) value(property, lit->value);
  }

  static const expr::PropertyAccess* property_of(const Expression& e) { return e.as<expr::PropertyAccess>(); }

  const LiteralEncoder& encode_;
};

}  // namespace

void encode_codec_literals(std::vector<Clause>& clauses, const LiteralEncoder& encode) { Encoder(encode).clauses(clauses); }

}  // namespace tessel::graph::languages::cypher::planner
