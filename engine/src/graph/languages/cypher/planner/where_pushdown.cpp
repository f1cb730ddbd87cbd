#include "graph/languages/cypher/planner/where_pushdown.hpp"

#include <algorithm>
#include <set>

#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

struct Classifier {
  const std::vector<std::string>& variables;
  std::set<std::pair<std::string, std::string>> claimed;
  std::vector<PushedEquality> equalities;

  bool current(const std::string& name) const {
    return std::find(variables.begin(), variables.end(), name) != variables.end();
  }

  // (variable, property, matcher) when one side is a property of a current variable and the other a literal
  // or a parameter.
  std::optional<PushedEquality> extract(const Expression& left, const Expression& right) const {
    const auto try_side = [&](const Expression& prop, const Expression& other) -> std::optional<PushedEquality> {
      const auto* access = prop.as<expr::PropertyAccess>();
      if (access == nullptr || !current(access->variable)) return std::nullopt;
      if (const auto* literal = other.as<expr::Literal>())
        return PushedEquality{access->variable, access->property, PropertyMatcher{matcher::Equals{literal->value}}};
      if (const auto* param = other.as<expr::Parameter>())
        return PushedEquality{access->variable, access->property, PropertyMatcher{matcher::EqualsParam{param->name}}};
      return std::nullopt;
    };
    if (auto hit = try_side(left, right)) return hit;
    return try_side(right, left);
  }

  std::optional<Predicate> classify(const Predicate& p) {
    if (const auto* both = p.as<pred::And>()) {
      auto left = classify(*both->left);
      auto right = classify(*both->right);
      if (left && right) return Predicate{pred::And{Owned<Predicate>(std::move(*left)), Owned<Predicate>(std::move(*right))}};
      if (left) return left;
      return right;
    }
    if (const auto* cmp = p.as<pred::Comparison>(); cmp != nullptr && cmp->op == ComparisonOp::Equals) {
      if (auto hit = extract(*cmp->left, *cmp->right)) {
        if (claimed.insert({hit->variable, hit->property}).second) {
          equalities.push_back(std::move(*hit));
          return std::nullopt;
        }
      }
    }
    return p;
  }
};

// The first node element of the patterns bound to the variable.
NodePattern* target_node(std::vector<Pattern>& patterns, const std::string& variable) {
  for (Pattern& p : patterns)
    for (PatternElement& element : p.elements)
      if (auto* node = std::get_if<NodePattern>(&element.v); node != nullptr && node->variable == variable) return node;
  return nullptr;
}

std::vector<std::string> node_variables(const std::vector<Pattern>& patterns) {
  std::vector<std::string> out;
  for (const Pattern& p : patterns)
    for (const PatternElement& element : p.elements)
      if (const auto* node = std::get_if<NodePattern>(&element.v); node != nullptr && node->variable)
        out.push_back(*node->variable);
  return out;
}

// Writes the equalities into the patterns. An equality whose key the node already constrains is not written
// and goes back into the residual: dropping it would lose a condition.
std::optional<Predicate> apply(std::vector<Pattern>& patterns, WhereClassification classified) {
  std::optional<Predicate> residual = std::move(classified.residual);
  const auto keep = [&residual](PushedEquality& eq) {
    Expression value = std::holds_alternative<matcher::Equals>(eq.matcher.v)
                           ? Expression{expr::Literal{std::get<matcher::Equals>(eq.matcher.v).value}}
                           : Expression{expr::Parameter{std::get<matcher::EqualsParam>(eq.matcher.v).name}};
    Predicate back{pred::Comparison{Owned<Expression>(Expression{expr::PropertyAccess{eq.variable, eq.property}}),
                                    ComparisonOp::Equals, Owned<Expression>(std::move(value))}};
    residual = residual ? Predicate{pred::And{Owned<Predicate>(std::move(*residual)), Owned<Predicate>(std::move(back))}}
                        : std::move(back);
  };
  for (PushedEquality& eq : classified.equalities) {
    NodePattern* node = target_node(patterns, eq.variable);
    if (node == nullptr) {
      keep(eq);
      continue;
    }
    if (!node->properties) node->properties.emplace();
    if (node->properties->contains(eq.property)) {
      keep(eq);
      continue;
    }
    node->properties->emplace(eq.property, std::move(eq.matcher));
  }
  return residual;
}

}  // namespace

WhereClassification classify_where_for_pushdown(const Predicate& predicate, const std::vector<std::string>& variables) {
  Classifier c{variables, {}, {}};
  WhereClassification out;
  out.residual = c.classify(predicate);
  out.equalities = std::move(c.equalities);
  return out;
}

void push_where_into_match(std::vector<PlanStep>& clauses) {
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (auto* optional = clauses[i].as<OptionalMatchClause>(); optional != nullptr && optional->match.where_clause) {
      MatchClause& m = optional->match;
      auto classified = classify_where_for_pushdown(m.where_clause->predicate, node_variables(m.patterns));
      if (classified.equalities.empty()) continue;
      auto residual = apply(m.patterns, std::move(classified));
      if (residual) m.where_clause->predicate = std::move(*residual);
      continue;
    }
    auto* match = clauses[i].as<MatchClause>();
    if (match == nullptr || i + 1 >= clauses.size()) continue;
    auto* where = clauses[i + 1].as<WhereClause>();
    if (where == nullptr) continue;
    auto classified = classify_where_for_pushdown(where->predicate, node_variables(match->patterns));
    if (classified.equalities.empty()) continue;
    auto residual = apply(match->patterns, std::move(classified));
    // With nothing left over the WHERE stays as written: it repeats what the patterns now hold.
    if (residual) where->predicate = std::move(*residual);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
