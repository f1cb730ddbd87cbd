#pragma once

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// What an ORDER BY after a projection may still sort by. After a projection without aggregates there is no
// aggregate to sort by; after an aggregating RETURN or WITH only the grouping keys have one value per group, and an
// aggregate must be projected to be sorted on; after RETURN DISTINCT only what was projected survives the
// merge of rows, after RETURN or WITH DISTINCT. Each failure is an UndefinedVariable error that says what to write instead.
namespace tessel::graph::languages::cypher::semantic {

// What the last projection left for a following ORDER BY; kept across ORDER BY, SKIP and LIMIT.
struct ProjectionMemory {
  bool non_aggregating = false;
  struct Summary {
    std::string_view clause;                                          // RETURN or WITH
    std::vector<std::string> columns;                                 // in item order
    std::set<std::string> grouping_names;                             // columns, and after RETURN variables of the keys
    // The projection's items, its keys among them; they belong to the statement, which outlives the check.
    const std::vector<ReturnItem>* items = nullptr;
    std::map<std::string, std::optional<std::string>> aggregates;     // rendered aggregate -> its alias
  };
  std::optional<Summary> aggregating_return;
  struct DistinctItems {
    std::string_view clause;      // RETURN or WITH
    std::set<std::string> names;  // projected names
    std::set<std::string> texts;  // rendered item expressions
  };
  std::optional<DistinctItems> distinct_return;
};

// The memory a RETURN (`is_return`) or WITH leaves.
ProjectionMemory remember_projection(const std::vector<ReturnItem>& items, bool distinct, bool is_return);

// `scope` holds the names an ORDER BY key may read: a name a subquery of a key binds for itself is none of them.
std::expected<void, error::EngineError> check_order_by_after_projection(const OrderByClause& order,
                                                                         const ProjectionMemory& memory,
                                                                         const std::set<std::string, std::less<>>& scope);

}  // namespace tessel::graph::languages::cypher::semantic
