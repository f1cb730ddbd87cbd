#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"

// What a step matches, in the plan's own terms: the patterns, the paths named over them and the condition
// every match must meet. A fused step keeps a `StepMatch` made by its fusion rule; the match operators read a
// step's match and a MATCH clause alike through `MatchParts`.
namespace tessel::graph::languages::cypher {

struct StepMatch {
  std::vector<Pattern> patterns;
  std::vector<PathAssignment> path_assignments;
  // None: every match is kept.
  std::optional<Predicate> condition;
  bool operator==(const StepMatch&) const = default;
};

// The MATCH clause's patterns, named paths and WHERE, moved into the plan's record.
inline StepMatch step_match_of(MatchClause clause) {
  StepMatch match{std::move(clause.patterns), std::move(clause.path_assignments), std::nullopt};
  if (clause.where_clause) match.condition = std::move(clause.where_clause->predicate);
  return match;
}

// A view of what a match runs, over a MATCH clause or a step's match; it refers into the record it was made
// from, which outlives it.
struct MatchParts {
  const std::vector<Pattern>& patterns;
  const std::vector<PathAssignment>& path_assignments;
  // The condition of the record itself; none when it has none.
  const Predicate* where = nullptr;

  MatchParts(const std::vector<Pattern>& patterns, const std::vector<PathAssignment>& path_assignments,
             const Predicate* where)
      : patterns(patterns), path_assignments(path_assignments), where(where) {}
  MatchParts(const MatchClause& clause)  // NOLINT: a clause is read as its parts
      : patterns(clause.patterns),
        path_assignments(clause.path_assignments),
        where(clause.where_clause ? &clause.where_clause->predicate : nullptr) {}
  MatchParts(const StepMatch& match)  // NOLINT: a step's match is read as its parts
      : patterns(match.patterns),
        path_assignments(match.path_assignments),
        where(match.condition ? &*match.condition : nullptr) {}
};

// A copy of what a match runs, as the plan's own record.
inline StepMatch step_match_of(const MatchParts& parts) {
  StepMatch match{parts.patterns, parts.path_assignments, std::nullopt};
  if (parts.where != nullptr) match.condition = *parts.where;
  return match;
}

}  // namespace tessel::graph::languages::cypher
