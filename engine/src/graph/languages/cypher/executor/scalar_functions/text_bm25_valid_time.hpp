#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/pattern/row_filter.hpp"

// BM25 statistics under a statement's valid time: the collection a text score is measured against is the
// documents of the entities valid at the statement's instant, so a document hidden there adds nothing to
// the document count, the average length or any term's document frequency.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

inline constexpr std::string_view kTextBm25RangeText = "a valid-time range cannot filter text_bm25()";

// The filter the text scores of entities of `type` must respect: none when the statement runs unfiltered,
// when no declaration the statement targets governs a node type, or, for a relationship type without a
// declaration of its own, when no node type is declared either. A range fails.
Outcome<std::shared_ptr<const pattern::RowFilter>> scorer_valid_time_point(const CypherExecutor& ex, bool relationship,
                                                                           std::string_view type);

// The statistics of `query` for the text index of (`type`, `column`) whose body the caller holds locked at
// `generation`: over every document when no filter applies, else over the admitted ones, whose count and
// summed length the graph's temporal caches keep per index generation and instant.
std::expected<algorithms::text_index::Bm25Query, std::string> valid_time_bm25_query(
    const CypherExecutor& ex, const algorithms::text_index::TextIndexBody& body, std::string_view query,
    std::string_view type, std::string_view column, bool relationship, std::uint64_t generation);

// The same for a caller that resolved the filter already (`scorer_valid_time_point`): over the documents `filter`
// admits, or over every document when it is null.
algorithms::text_index::Bm25Query admitted_bm25_query(const CypherExecutor& ex, const pattern::RowFilter* filter,
                                                      const algorithms::text_index::TextIndexBody& body,
                                                      std::string_view query, std::string_view type,
                                                      std::string_view column, bool relationship,
                                                      std::uint64_t generation);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
