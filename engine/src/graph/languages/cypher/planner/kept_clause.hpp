#pragma once

#include <memory>
#include <utility>

#include "graph/languages/cypher/plan/plan_step.hpp"

// The parts of a kept clause the passes decide about: they read the clause as it stands and write only the
// step's own copy of it, so the clause the statement wrote stays as written.
namespace tessel::graph::languages::cypher::planner {

// None for any other step.
inline const MatchClause* kept_match(const PlanStep& step) {
  if (const auto* match = step.as<MatchClause>()) return match;
  if (const auto* optional = step.as<OptionalMatchClause>()) return &optional->match;
  return nullptr;
}

// The MATCH of the step's own copy of its clause. Precondition: `kept_match(step)` is not null.
inline MatchClause& rewritten_match(PlanStep& step) {
  if (std::as_const(step).as<MatchClause>() != nullptr) return step.rewritten<MatchClause>();
  return step.rewritten<OptionalMatchClause>().match;
}

// The WHERE a kept MATCH, OPTIONAL MATCH or WHERE step tests, and a FILTER's where `filter` says so; none for
// any other step.
inline const Predicate* kept_where(const PlanStep& step, bool filter) {
  if (const auto* match = kept_match(step)) return match->where_clause ? &match->where_clause->predicate : nullptr;
  if (const auto* where = step.as<WhereClause>()) return &where->predicate;
  if (const auto* written = step.as<FilterClause>(); written != nullptr && filter) return &written->where.predicate;
  return nullptr;
}

// Where a pass makes the step's clause anew rather than changing it: the new record becomes the step's own
// clause, which every reader of the step then reads, and nothing is copied of the clause as written.
inline void replace_planned_clause(PlanStep& step, Clause planned) {
  step.planned_clause = std::make_shared<Clause>(std::move(planned));
}

// Gives the step's own clause `predicate` for the WHERE `kept_where` finds: a WHERE clause is made anew, a MATCH
// or FILTER copied with it. Precondition: `kept_where(step, true)` is not null.
inline void plan_where(PlanStep& step, Predicate predicate) {
  if (kept_match(step) != nullptr) rewritten_match(step).where_clause->predicate = std::move(predicate);
  else if (step.as<WhereClause>() != nullptr) replace_planned_clause(step, WhereClause{std::move(predicate)});
  else step.rewritten<FilterClause>().where.predicate = std::move(predicate);
}

// That WHERE in the step's own copy of its clause. Precondition: `kept_where(step, true)` is not null.
inline Predicate& rewritten_where(PlanStep& step) {
  if (kept_match(step) != nullptr) return rewritten_match(step).where_clause->predicate;
  if (std::as_const(step).as<WhereClause>() != nullptr) return step.rewritten<WhereClause>().predicate;
  return step.rewritten<FilterClause>().where.predicate;
}

}  // namespace tessel::graph::languages::cypher::planner
