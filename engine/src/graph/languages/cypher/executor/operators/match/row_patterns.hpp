#pragma once

#include "graph/languages/cypher/executor/row_patterns.hpp"

// The statement layer's pattern service for the evaluator: a one-hop pattern from a node the row binds is
// counted from that node's relationships; everything else is joined to the row the way MATCH joins it.
namespace tessel::graph::languages::cypher::statement {

class StatementRowPatterns final : public executor::RowPatterns {
 public:
  executor::Outcome<std::uint64_t> count(const executor::CypherExecutor& ex, const executor::RowPatternQuery& query,
                                         const executor::ResultRow& row,
                                         std::optional<std::uint64_t> enough) const override;
  executor::Outcome<std::vector<executor::ResultRow>> rows(const executor::CypherExecutor& ex,
                                                           const executor::RowPatternQuery& query,
                                                           const executor::ResultRow& row) const override;
};

// The one service every statement lends its evaluator; it holds no state.
const StatementRowPatterns& statement_row_patterns();

}  // namespace tessel::graph::languages::cypher::statement
