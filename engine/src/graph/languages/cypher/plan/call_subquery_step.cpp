#include "graph/languages/cypher/plan/call_subquery_step.hpp"

#include "graph/languages/cypher/parser/stack_guard.hpp"

// A subquery compares by what it runs, whoever holds the parts: the body nests as deep as the statement, so it
// compares and copies through the stack guard.
namespace tessel::graph::languages::cypher {

bool CallSubqueryStep::operator==(const CallSubqueryStep& other) const {
  return *import_ == *other.import_ && (body_ == other.body_ || equal_with_stack_guard(*body_, *other.body_));
}

Clause clause_of(const CallSubqueryStep& step) {
  return with_stack_guard<Clause>([&] {
    const CallSubqueryParts parts = step.parts();
    return Clause(CallSubqueryClause{parts.import, parts.body});
  });
}

}  // namespace tessel::graph::languages::cypher
