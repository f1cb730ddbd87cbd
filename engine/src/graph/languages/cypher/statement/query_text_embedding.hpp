#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/embeddings/text_embedder.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"
#include "param/query_params.hpp"

// A statement may ask for nearest neighbours of a text instead of a vector (CALL db.node_embeddings.query
// or db.relationship_embeddings.query with `text`), or score nodes against a text (text_score()). The text is
// turned into a vector once per statement, before execution, with the registered embedder; the call then reads
// the vector from a hidden parameter.
namespace tessel::graph::languages::cypher::statement {

// The texts to embed, each once, with the hidden parameter ("__ts_<n>") that will carry its vector.
struct QueryTextRequests {
  std::vector<std::pair<std::string, std::string>> texts;  // (parameter name, text)
};

// Rewrites every embedding query call of the statement that passes `text` (a string literal or a string
// parameter) into the same call passing `vector: $__ts_<n>`, and every text_score(node, 'column', query, ...)
// into vector_score(node, 'column_emb', ...) with a query text replaced by `$__ts_<n>`; lists the texts, each
// once. Fails on a call that passes both text and vector, a parameter that is missing or of the wrong kind, a
// text_score of the wrong arity or without a literal column, or any other query expression.
std::expected<QueryTextRequests, std::string> prepare_query_texts(Plan& query, const param::QueryParams& params);

// Whether the statement holds an embedding query call that passes `text`, or a text_score() call.
bool has_query_texts(const Plan& query);

// Embeds the texts in one call and adds each vector (a list of floats) to `params` under its name. Checks
// what the embedder returns: one vector per text, each of the embedder's dimension, every component finite.
std::expected<void, error::EngineError> embed_query_texts(embeddings::EmbedderHolder* embedder,
                                                         const QueryTextRequests& requests,
                                                         param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::statement
