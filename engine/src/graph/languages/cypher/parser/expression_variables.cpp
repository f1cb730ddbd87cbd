#include "graph/languages/cypher/parser/expression_variables.hpp"

#include <variant>

#include "graph/languages/cypher/parser/predicate_parts.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"

namespace tessel::graph::languages::cypher {

void collect_variables(const Expression& e, std::set<std::string>& names) {
  if (const auto* v = e.as<expr::Variable>()) {
    names.insert(v->name);
    return;
  }
  if (const auto* p = e.as<expr::PropertyAccess>()) {
    names.insert(p->variable);
    return;
  }
  for_each_subexpression(e, [&](const Expression& child) { collect_variables(child, names); });
}

namespace {

void collect_expression(const Expression& e, std::set<std::string>& names) {
  collect_variables(e, names);
  // Predicates nested in expressions are not children of the expression walker.
  if (const auto* p = e.as<expr::PredicateExpr>()) collect_predicate_variables(*p->predicate, names);
}

}  // namespace

void collect_pattern_variables(const Pattern& p, std::set<std::string>& names) {
  for (const PatternElement& element : p.elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (node->variable) names.insert(*node->variable);
    } else if (const auto& edge = std::get<EdgePattern>(element.v); edge.variable) {
      names.insert(*edge.variable);
    }
  }
}

void collect_predicate_variables(const Predicate& p, std::set<std::string>& names) {
  if (const auto* exists = std::get_if<pred::Exists>(&p.v)) {
    for (const Pattern& pattern : exists->patterns) collect_pattern_variables(pattern, names);
  } else if (const auto* check = std::get_if<pred::LabelCheck>(&p.v)) {
    names.insert(check->variable);
  }
  for_each_predicate_part(
      p, [&](const Expression& e) { collect_expression(e, names); },
      [&](const Predicate& nested) { collect_predicate_variables(nested, names); });
}

}  // namespace tessel::graph::languages::cypher
