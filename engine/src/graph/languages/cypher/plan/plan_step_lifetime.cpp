#include <memory>
#include <utility>

#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A step's variant holds the syntax clause and every fused record; its copy, move, destruction and comparison
// are compiled here once rather than in every unit that copies or drops a plan. Copying, comparing and dropping
// recurse as deep as the clauses and go through the stack guard.
namespace tessel::graph::languages::cypher {

PlanStep::PlanStep(const PlanStep& other)
    : v(copy_with_stack_guard(other.v)),
      streaming_aggregate(other.streaming_aggregate),
      decided_pipeline(other.decided_pipeline),
      planned_bodies(other.planned_bodies),
      match_names(other.match_names),
      match_hints(other.match_hints),
      group_limit(other.group_limit),
      implicit_call_arguments(other.implicit_call_arguments),
      prepared_wheres(other.prepared_wheres),
      planned_clause_(other.planned_clause_) {}
PlanStep::PlanStep(PlanStep&&) noexcept = default;
PlanStep& PlanStep::operator=(const PlanStep& other) {
  if (this != &other) {
    v = copy_with_stack_guard(other.v);
    streaming_aggregate = other.streaming_aggregate;
    decided_pipeline = other.decided_pipeline;
    planned_bodies = other.planned_bodies;
    match_names = other.match_names;
    match_hints = other.match_hints;
    group_limit = other.group_limit;
    implicit_call_arguments = other.implicit_call_arguments;
    prepared_wheres = other.prepared_wheres;
    planned_clause_ = other.planned_clause_;
  }
  return *this;
}
PlanStep& PlanStep::operator=(PlanStep&&) noexcept = default;
PlanStep::~PlanStep() { drop_with_stack_guard(v); }
bool PlanStep::operator==(const PlanStep& other) const {
  if (!(match_hints == other.match_hints && group_limit == other.group_limit &&
        implicit_call_arguments == other.implicit_call_arguments && prepared_wheres == other.prepared_wheres))
    return false;
  // Steps compare as they run: a clause kept as written as made whole, a record as planned.
  const Clause* own = clause();
  const Clause* theirs = other.clause();
  if (own != nullptr && theirs != nullptr) return equal_with_stack_guard(*own, *theirs);
  return equal_with_stack_guard(v, other.v);
}

}  // namespace tessel::graph::languages::cypher
