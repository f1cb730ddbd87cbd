#include "graph/languages/cypher/plan/call_step.hpp"

#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"

// A call compares by what it runs, whoever holds the parts: the arguments nest as deep as the statement, so they
// compare and copy through the stack guard.
namespace tessel::graph::languages::cypher {

namespace {

bool same_arguments(const PropertyList* a, const PropertyList* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return equal_with_stack_guard(*a, *b);
}

}  // namespace

bool CallStep::operator==(const CallStep& other) const {
  return arguments_from_parameters_ == other.arguments_from_parameters_ &&
         *procedure_name_ == *other.procedure_name_ && *yield_items_ == *other.yield_items_ &&
         same_arguments(written_arguments_, other.written_arguments_) &&
         same_arguments(planned_arguments_.get(), other.planned_arguments_.get());
}

Clause clause_of(const CallStep& step) {
  return with_stack_guard<Clause>([&] {
    return Clause(CallClause{*step.procedure_name_, *step.written_arguments_, *step.yield_items_,
                             step.arguments_from_parameters_});
  });
}

bool is_write_procedure_call(const KeptCall& call) { return call && is_write_procedure(call->procedure_name); }

}  // namespace tessel::graph::languages::cypher
