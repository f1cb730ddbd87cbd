#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"
#include "graph/languages/cypher/semantic/bound_projection.hpp"

// The projection RETURN and WITH share: the rows reaching the clause become the rows leaving it, by aggregation,
// by window items or by plain projection, with `*` expanded and DISTINCT and HAVING applied.
namespace tessel::graph::languages::cypher::executor::projection {

// `group_limit`: the step's cap on the groups an aggregating projection makes (see PlanStep::group_limit).
// `carried_names`: names whose old projected values later clauses still need. `label` names the clause in a
// byte-bound error. `node_bindings_stand`: a bare variable item bound to a node keeps only its binding (see
// execute_with).
Outcome<ResultSet> execute_projection(const CypherExecutor& ex, const ProjectionParts& written,
                                      std::optional<std::uint64_t> group_limit, ResultSet input,
                                      const std::vector<std::string>& carried_names, std::string_view label,
                                      bool node_bindings_stand);

// Whether the item is a window function (`... OVER (...)`).
bool is_window_item(const ReturnItem& item);

struct ProjectionContext {
  const std::vector<ReturnItem>* items = nullptr;
  const std::vector<std::string>* carried_names = nullptr;
  const CypherExecutor* ex = nullptr;
  std::vector<Expression> folded;  // one per item
  std::vector<std::string> columns;  // one per item
  // One per item, or empty: the item is a bare variable whose node binding stands for it, so a row that binds
  // the variable to a node and projects no value under it is given no value (the binding is rebound after).
  std::vector<bool> binding_stands;
  // The items bound before the first row. Where the rows hold a name is read off the first row's layout and
  // checked by name on every row (NameList::find_at); npos where the first row does not hold it.
  semantic::BoundProjection bound;
  // One per item, or empty. The slots are those of the variable the item reads (a property item's, a bare
  // variable); a property item over a graph is read by its key, and whether that key reads as the stored
  // property is asked once per statement.
  struct ItemRead {
    std::size_t node_slot = static_cast<std::size_t>(-1);   // among the node bindings
    std::size_t value_slot = static_cast<std::size_t>(-1);  // among the projected values
    bool by_key = false;
    bool reads_as_stored = false;
  };
  std::vector<ItemRead> item_reads;
  std::vector<std::size_t> carried_slots;  // one per carried name, among the projected values; or empty
  // No two items share a column: each item's value is appended to the row's new list without a search.
  bool columns_distinct = true;
  // One per carried name when the columns are distinct, else empty: the name is a column, whose value the
  // item gives.
  std::vector<bool> carried_projected;
  // The references of the items the evaluator answers (all but the property items read by key), read by
  // position inside the items' arithmetic, function arguments and the like.
  expression::BoundReads expression_reads;
};

// Projects one row in place: every item evaluated into a new projected list, carried names kept.
Status project_return_row(const ProjectionContext& ctx, ResultRow& row);

}  // namespace tessel::graph::languages::cypher::executor::projection
