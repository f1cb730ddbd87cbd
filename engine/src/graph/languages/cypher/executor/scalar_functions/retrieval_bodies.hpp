#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/expression/functions.hpp"

// The retrieval scores of a row's entity: text_bm25() against a node or relationship text index, vector_score()
// against a node or relationship embedding store. A node call's constant arguments are prepared once per
// statement (RetrievalCache).
namespace tessel::graph::algorithms::text_index {
struct TextIndex;
}

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// Changes a node text index has not folded in: nodes the graph gained since its build (0 when it has fewer)
// plus the writes and removals counted against it. A stale index scores what it held at its build.
std::uint64_t node_text_index_delta(const dir_graph::DirGraph& graph, const algorithms::text_index::TextIndex& index);

EvalResult text_bm25_body(const expression::ScalarCall& call);
EvalResult vector_score_body(const expression::ScalarCall& call);
// The stored vector of a node or relationship in a named store of its type, and its L2 norm.
EvalResult embedding_body(const expression::ScalarCall& call);
EvalResult embedding_norm_body(const expression::ScalarCall& call);

// "[1, 2.5]" as 32-bit floats: bracketed, comma-separated, each piece trimmed.
std::expected<std::vector<float>, std::string> parse_query_vector_literal(std::string_view text);

std::string text_bm25_missing_index_error(const dir_graph::DirGraph& graph, std::string_view type,
                                          std::string_view column);
// The same for a relationship type's property.
std::string text_bm25_missing_relationship_index_error(std::string_view type, std::string_view column);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
