#include "graph/languages/cypher/parser/expression_variables.hpp"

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

}  // namespace tessel::graph::languages::cypher
