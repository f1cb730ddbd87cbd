/*
 * Compares kept steps by value and turns them back into syntax clauses. Equality looks at the
 * flags and the parts, never at the holder or its `as_written` mark, so a planned step can equal a
 * written one. Parts at the same address count as equal without a walk; others are compared in
 * depth. `clause_of` goes the other way: it reads a step's parts by reference and copies them into
 * a clause that no longer depends on the step's holder.
 */
#include "graph/languages/cypher/plan/logical_steps.hpp"

#include <optional>

#include "graph/languages/cypher/parser/stack_guard.hpp"

// Steps compare by what they run, whoever holds the parts; the parts compare, copy and drop as deep as the
// statement nests, so through the stack guard.
namespace tessel::graph::languages::cypher {

namespace {

// Two conditions, either of them none.
bool same_condition(const Predicate* a, const Predicate* b) {
  if (a == b) return true;
  // Past the address test at most one of the two is null, so a step with a condition never equals
  // one without, and neither null is dereferenced below.
  if (a == nullptr || b == nullptr) return false;
  return equal_with_stack_guard(*a, *b);
}

std::optional<WhereClause> where_of(const Predicate* condition) {
  if (condition == nullptr) return std::nullopt;
  return WhereClause{*condition};
}

}  // namespace

bool MatchStep::operator==(const MatchStep& other) const {
  if (optional_ != other.optional_) return false;
  return (patterns_ == other.patterns_ || equal_with_stack_guard(*patterns_, *other.patterns_)) &&
         (path_assignments_ == other.path_assignments_ || *path_assignments_ == *other.path_assignments_) &&
         same_condition(condition_, other.condition_);
}

bool ProjectionStep::operator==(const ProjectionStep& other) const {
  // The kind counts: a RETURN and a WITH of the same items are different steps.
  return kind_ == other.kind_ && distinct_ == other.distinct_ &&
         (items_ == other.items_ || equal_with_stack_guard(*items_, *other.items_)) &&
         same_condition(condition_, other.condition_);
}

bool ConditionStep::operator==(const ConditionStep& other) const {
  // A WHERE and a FILTER on the same predicate compare unequal, though they test rows alike.
  return kind_ == other.kind_ && same_condition(condition_, other.condition_);
}

bool OrderStep::operator==(const OrderStep& other) const {
  return items_ == other.items_ || equal_with_stack_guard(*items_, *other.items_);
}

bool RowCountStep::operator==(const RowCountStep& other) const {
  return kind_ == other.kind_ && (count_ == other.count_ || equal_with_stack_guard(*count_, *other.count_));
}

bool UnwindStep::operator==(const UnwindStep& other) const {
  // The short name is compared first, so a differing alias spares the walk through the list
  // expression.
  return *alias_ == *other.alias_ &&
         (expression_ == other.expression_ || equal_with_stack_guard(*expression_, *other.expression_));
}

Clause clause_of(const MatchStep& step) {
  return with_stack_guard<Clause>([&] {
    const MatchParts parts = step.parts();
    MatchClause match{parts.patterns, parts.path_assignments, where_of(parts.where)};
    // An OPTIONAL MATCH clause wraps a whole match, so both kinds share the one built above.
    if (step.optional()) return Clause(OptionalMatchClause{std::move(match)});
    return Clause(std::move(match));
  });
}

Clause clause_of(const ProjectionStep& step) {
  return with_stack_guard<Clause>([&] {
    const ProjectionParts parts = step.parts();
    // The step keeps one condition pointer for both kinds; here it splits again, into a bare
    // predicate for a RETURN's HAVING and a WHERE clause for a WITH. A null pointer leaves either
    // one unset.
    if (step.kind() == ProjectionStep::Kind::Return) {
      std::optional<Predicate> having;
      if (parts.having != nullptr) having = *parts.having;
      return Clause(ReturnClause{parts.items, parts.distinct, std::move(having)});
    }
    return Clause(WithClause{parts.items, parts.distinct, where_of(parts.having)});
  });
}

Clause clause_of(const ConditionStep& step) {
  return with_stack_guard<Clause>([&] {
    WhereClause where{step.condition()};
    if (step.kind() == ConditionStep::Kind::Filter) return Clause(FilterClause{std::move(where)});
    return Clause(std::move(where));
  });
}

Clause clause_of(const OrderStep& step) {
  return with_stack_guard<Clause>([&] { return Clause(OrderByClause{step.parts().items}); });
}

Clause clause_of(const RowCountStep& step) {
  return with_stack_guard<Clause>([&] {
    if (step.kind() == RowCountStep::Kind::Skip) return Clause(SkipClause{step.count()});
    return Clause(LimitClause{step.count()});
  });
}

Clause clause_of(const UnwindStep& step) {
  return with_stack_guard<Clause>([&] {
    const UnwindParts parts = step.parts();
    return Clause(UnwindClause{parts.expression, parts.alias});
  });
}

}  // namespace tessel::graph::languages::cypher
