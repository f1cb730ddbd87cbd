#pragma once

#include "graph/languages/cypher/parser/record_parts.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The direct parts of a predicate: the expressions it compares or tests, and the predicates it combines (an
// EXISTS's WHERE among them; its patterns are not parts here). For the walks that look for what a condition
// reads. The parts are those of the shared walk (record_parts.hpp).
namespace tessel::graph::languages::cypher {

namespace predicate_parts_detail {

template <typename OnExpression, typename OnPredicate>
struct Parts {
  OnExpression& on_expression;
  OnPredicate& on_predicate;
  void expression(const Expression& e) { on_expression(e); }
  void predicate(const Predicate& p) { on_predicate(p); }
};

}  // namespace predicate_parts_detail

template <typename OnExpression, typename OnPredicate>
void for_each_predicate_part(const Predicate& p, OnExpression on_expression, OnPredicate on_predicate) {
  predicate_parts_detail::Parts<OnExpression, OnPredicate> parts{on_expression, on_predicate};
  visit_predicate_parts(p, parts);
}

}  // namespace tessel::graph::languages::cypher
