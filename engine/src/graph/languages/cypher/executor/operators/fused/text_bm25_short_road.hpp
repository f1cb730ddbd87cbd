#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The short road of a text_bm25() top-k: the node text index names its best documents from its postings, so
// that only documents holding a query term are scored and only the kept rows are projected. It is taken only
// where it gives the rows the row-by-row ranking gives: the rows are exactly the index's documents (under valid
// time, those valid at the statement's instant, whose statistics then score), one per document in increasing
// node order, the index is current, and nothing the rows left out could have failed the statement. Anywhere
// else it declines and the caller ranks the rows the ordinary way.
namespace tessel::graph::languages::cypher::statement {

// What the ranking orders by, once the clause was found to be of the one shape the index answers: one
// descending key that is text_bm25(variable, column, query) with a constant column and a constant, non-null
// query, and RETURN items that cannot fail.
struct IndexedBm25Ranking {
  std::string variable;
  std::string column;
  std::string query;
};

// Whether every RETURN item but the score's is one that no row can fail (a variable, a literal, a property of
// the ranked node): a ranking that projects only the rows it keeps leaves out nothing but work.
bool ranked_items_cannot_fail(const StepProjection& ret, std::uint64_t score_item_index, std::string_view variable);
// The same with the properties of any of `variables` (the bound elements of a ranked pattern).
bool ranked_items_cannot_fail(const StepProjection& ret, std::uint64_t score_item_index,
                              std::span<const std::string_view> variables);

std::optional<IndexedBm25Ranking> indexed_bm25_ranking(const executor::CypherExecutor& ex,
                                                       const fused::TextBm25TopK& clause);

// The positions, ascending, of the rows the ranking keeps, given the node each row binds under the ranked
// variable in row order: none to decline. Its only errors are the statement deadline's.
executor::Outcome<std::optional<std::vector<std::size_t>>> indexed_bm25_kept_positions(
    const executor::CypherExecutor& ex, const IndexedBm25Ranking& ranking, std::span<const executor::NodeIndex> nodes,
    std::uint64_t k);

}  // namespace tessel::graph::languages::cypher::statement
