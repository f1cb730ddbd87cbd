#include "graph/languages/cypher/planner/codec_literals.hpp"

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

#include "graph/languages/cypher/parser/syntax_walk.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;

// Replaces the literals a stored property is compared with or set to by its stored form. The walk through the
// records is the shared one (syntax_walk.hpp), so a comparison or a pattern is read wherever it is written: in
// a condition, a returned or ordered expression, a subquery or a comprehension alike. What is read: equality and
// inequality with a literal, IN over literals, the inline properties of matched nodes, what CREATE and MERGE
// make and what SET sets. Without `kRewrite` the walk only counts the literals it would replace, over records it
// cannot write.
template <bool kRewrite>
class Encoder {
 public:
  template <typename T>
  using P = std::conditional_t<kRewrite, T, const T>;

  explicit Encoder(const LiteralEncoder& encode) : encode_(encode) {}

  std::size_t read() const { return read_; }

  // The hooks of the shared walk.
  bool enter_predicate(P<Predicate>& p) {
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
    return true;
  }

  // A matched relationship's conditions are left alone.
  void node(P<NodePattern>& node) {
    if (!node.properties) return;
    for (auto& [key, matcher] : *node.properties)
      if (auto* eq = std::get_if<matcher::Equals>(&matcher.v)) value(key, eq->value);
  }

  void created_node(P<CreateNodePattern>& node) {
    for (auto& [key, e] : node.properties) literal(key, e);
  }

  void set_item(P<SetItem>& item) {
    if (auto* prop = std::get_if<set_item::Property>(&item.v)) literal(prop->property, prop->expression);
  }

  // An unaliased item is written back as its display, the text as written: one whose literal was read
  // takes that text as its alias instead, so it runs as read and keeps its column name.
  template <typename Descend>
  void item(P<ReturnItem>& item, Descend descend) {
    const std::size_t before = read_;
    descend();
    if constexpr (kRewrite) {
      if (read_ == before || !item.display || item.alias) return;
      item.alias = std::move(*item.display);
      item.display.reset();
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
  SyntaxWalk<Encoder<false>>(finder).clauses(clauses);
  return finder.read() > 0;
}

void encode_codec_literals(std::vector<Clause>& clauses, const LiteralEncoder& encode) {
  Encoder<true> encoder(encode);
  SyntaxWalk<Encoder<true>, true>(encoder).clauses(clauses);
}

}  // namespace tessel::graph::languages::cypher::planner
