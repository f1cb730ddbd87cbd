#include "graph/languages/cypher/planner/codec_literals.hpp"

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

#include "graph/languages/cypher/parser/record_parts.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;

// Replaces the literals a stored property is compared with or set to by its stored form. Which clause,
// expression or predicate holds which parts is the shared walk's (record_parts.hpp), so a comparison or a
// pattern is read wherever it is written: in a condition, a returned or ordered expression, a subquery or a
// comprehension alike. What is read: equality and inequality with a literal, IN over literals, the inline
// properties of matched nodes, what CREATE and MERGE make and what SET sets. Without `kRewrite` the walk only
// counts the literals it would replace, over records it cannot write.
template <bool kRewrite>
class Encoder {
 public:
  template <typename T>
  using P = std::conditional_t<kRewrite, T, const T>;

  explicit Encoder(const LiteralEncoder& encode) : encode_(encode) {}

  std::size_t read() const { return read_; }

  void clauses(P<std::vector<Clause>>& list) {
    for (P<Clause>& c : list) visit_clause_parts(c, *this);
  }

  // The parts the shared walk hands on.
  void body(P<std::vector<Clause>>& list) { clauses(list); }
  // The other arm of a set operation compares and stores the same properties as the first.
  void nested(P<CypherQuery>& query) { clauses(query.clauses); }

  void patterns(P<std::vector<Pattern>>& list) {
    for (P<Pattern>& p : list) pattern(p);
  }

  void pattern(P<Pattern>& pattern) {
    for (P<PatternElement>& element : pattern.elements) {
      auto* node = std::get_if<NodePattern>(&element.v);
      if (node == nullptr || !node->properties) continue;  // relationship conditions are left alone
      for (auto& [key, matcher] : *node->properties) {
        if (auto* eq = std::get_if<matcher::Equals>(&matcher.v)) value(key, eq->value);
        else if (auto* computed = std::get_if<matcher::EqualsExpr>(&matcher.v)) expression(*computed->expr);
      }
    }
  }

  void predicate(P<Predicate>& p) {
    if (auto* x = std::get_if<pred::Comparison>(&p.v)) {
      if (x->op == ComparisonOp::Equals || x->op == ComparisonOp::NotEquals) {
        const auto* left = property_of(*x->left);
        const auto* right = property_of(*x->right);
        if (left != nullptr) literal(left->property, *x->right);
        else if (right != nullptr) literal(right->property, *x->left);
      }
    } else if (auto* in = std::get_if<pred::In>(&p.v)) {
      if (const auto* access = property_of(*in->expr)) {
        for (P<Expression>& item : in->list) literal(access->property, item);
      }
    }
    visit_predicate_parts(p, *this);
  }
  void having(P<Predicate>& p) { predicate(p); }

  void expression(P<Expression>& e) { visit_expression_parts(e, *this); }

  // An unaliased item is written back as its display, the text as written: one whose literal was read
  // takes that text as its alias instead, so it runs as read and keeps its column name.
  void items(P<std::vector<ReturnItem>>& list) {
    for (P<ReturnItem>& item : list) {
      const std::size_t before = read_;
      expression(item.expression);
      if constexpr (kRewrite) {
        if (read_ == before || !item.display || item.alias) continue;
        item.alias = std::move(*item.display);
        item.display.reset();
      }
    }
  }

  void order(P<std::vector<OrderItem>>& list) {
    for (P<OrderItem>& item : list) expression(*item.expression);
  }

  void call(P<CallClause>& call) {
    for (auto& [key, argument] : call.parameters) expression(argument);
  }

  void create_pattern(P<CreatePattern>& pattern) {
    for (P<CreateElement>& element : pattern.elements) {
      if (auto* node = std::get_if<CreateNodePattern>(&element.v)) {
        for (auto& [key, e] : node->properties) {
          literal(key, e);
          expression(e);
        }
      } else {
        for (auto& [key, e] : std::get<CreateEdgePattern>(element.v).properties) expression(e);
      }
    }
  }

  void set_items(P<std::vector<SetItem>>& items) {
    for (P<SetItem>& item : items) {
      if (auto* prop = std::get_if<set_item::Property>(&item.v)) {
        literal(prop->property, prop->expression);
        expression(prop->expression);
      } else if (auto* map = std::get_if<set_item::Map>(&item.v)) {
        expression(map->expression);
      }
    }
  }

 private:
  // A value is replaced only when the codec reads it.
  void value(std::string_view property, P<Value>& v) {
    if (auto stored = encode_(property, v)) {
      if constexpr (kRewrite) v = std::move(*stored);
      ++read_;
    }
  }

  void literal(std::string_view property, P<Expression>& e) {
    if (auto* lit = std::get_if<expr::Literal>(&e.v)) value(property, lit->value);
  }

  static const expr::PropertyAccess* property_of(const Expression& e) { return e.as<expr::PropertyAccess>(); }

  const LiteralEncoder& encode_;
  std::size_t read_ = 0;  // literals replaced so far
};

}  // namespace

bool reads_codec_literals(const std::vector<Clause>& clauses, const LiteralEncoder& encode) {
  Encoder<false> finder(encode);
  finder.clauses(clauses);
  return finder.read() > 0;
}

void encode_codec_literals(std::vector<Clause>& clauses, const LiteralEncoder& encode) {
  Encoder<true>(encode).clauses(clauses);
}

}  // namespace tessel::graph::languages::cypher::planner
