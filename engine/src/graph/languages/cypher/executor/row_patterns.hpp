#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// Pattern predicates, COUNT subqueries and pattern comprehensions run a graph pattern from inside an
// expression. The evaluator sits below the pattern matcher and the MATCH join, so the statement layer lends it
// this service through the executor; without one, those expressions are refused.
namespace tessel::graph::languages::cypher::executor {

struct CypherExecutor;

// The patterns of one subquery: comma-separated patterns share a group (relationships are used once per
// group, as in one MATCH), the optional WHERE filters the joined rows, and a pattern comprehension may name
// the path of its single pattern.
struct RowPatternQuery {
  std::span<const Pattern> patterns;
  std::span<const std::uint64_t> groups;
  const Predicate* where = nullptr;
  const std::optional<std::string>* path_variable = nullptr;
  // The caller asks only whether a row exists (an existence test): no path of its own can change the answer.
  bool existence = false;
};

class RowPatterns {
 public:
  virtual ~RowPatterns() = default;
  // How many rows the patterns make from `row` (WHERE applied); the count may stop once it reaches `enough`.
  virtual Outcome<std::uint64_t> count(const CypherExecutor& ex, const RowPatternQuery& query, const ResultRow& row,
                                       std::optional<std::uint64_t> enough) const = 0;
  // The rows themselves, in match order, each a copy of `row` with the patterns' bindings added.
  virtual Outcome<std::vector<ResultRow>> rows(const CypherExecutor& ex, const RowPatternQuery& query,
                                               const ResultRow& row) const = 0;
};

}  // namespace tessel::graph::languages::cypher::executor
