#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"

// What a step projects, in the plan's own terms: the items (each with the column name it was written under),
// whether duplicates are dropped and the condition the projected rows must meet. A fused step keeps a
// `StepProjection` made by its fusion rule; the projection operators read a step's projection and a RETURN
// clause alike through `ProjectionParts`.
namespace tessel::graph::languages::cypher {

struct StepProjection {
  std::vector<ReturnItem> items;
  bool distinct = false;
  // Tested on the projected rows (a RETURN's HAVING, a WITH's WHERE); none keeps every row.
  std::optional<Predicate> condition;
  bool operator==(const StepProjection&) const = default;
};

inline StepProjection step_projection_of(ReturnClause clause) {
  return {std::move(clause.items), clause.distinct, std::move(clause.having)};
}
inline StepProjection step_projection_of(WithClause clause) {
  StepProjection projection{std::move(clause.items), clause.distinct, std::nullopt};
  if (clause.where_clause) projection.condition = std::move(clause.where_clause->predicate);
  return projection;
}

// A view of what a projection runs, over a RETURN or WITH clause, a step's projection or items an operator made (a
// `*` expanded); it refers into the records it was made from, which outlive it.
struct ProjectionParts {
  const std::vector<ReturnItem>& items;
  bool distinct = false;
  // Tested on the projected rows; none when there is none.
  const Predicate* having = nullptr;

  ProjectionParts(const std::vector<ReturnItem>& items, bool distinct, const Predicate* having)
      : items(items), distinct(distinct), having(having) {}
  ProjectionParts(const ReturnClause& clause)  // NOLINT: a clause is read as its parts
      : items(clause.items), distinct(clause.distinct), having(clause.having ? &*clause.having : nullptr) {}
  ProjectionParts(const WithClause& clause)  // NOLINT: a clause is read as its parts; its WHERE is the condition
      : items(clause.items),
        distinct(clause.distinct),
        having(clause.where_clause ? &clause.where_clause->predicate : nullptr) {}
  ProjectionParts(const StepProjection& projection)  // NOLINT: a step's projection is read as its parts
      : items(projection.items),
        distinct(projection.distinct),
        having(projection.condition ? &*projection.condition : nullptr) {}
};

// A copy of what a projection runs, as the plan's own record.
inline StepProjection step_projection_of(const ProjectionParts& parts) {
  StepProjection projection{parts.items, parts.distinct, std::nullopt};
  if (parts.having != nullptr) projection.condition = *parts.having;
  return projection;
}

}  // namespace tessel::graph::languages::cypher
