#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/embeddings/text_embedder.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "param/query_params.hpp"

// A statement may ask for nearest neighbours of a text instead of a vector (CALL db.node_embeddings.query
// or db.relationship_embeddings.query with `text`). The text is turned into a vector once per statement,
// before execution, with the registered embedder; the call then reads the vector from a hidden parameter.
namespace tessel::graph::languages::cypher::statement {

// The texts to embed, each once, with the hidden parameter ("__ts_<n>") that will carry its vector.
struct QueryTextRequests {
  std::vector<std::pair<std::string, std::string>> texts;  // (parameter name, text)
};

// Rewrites every embedding query call of the statement that passes `text` (a string literal or a string
// parameter) into the same call passing `vector: $__ts_<n>`, and lists the texts. Fails on a call that passes
// both, a parameter that is missing or not a string, or any other expression.
std::expected<QueryTextRequests, std::string> prepare_query_texts(CypherQuery& query, const param::QueryParams& params);

// Whether the statement holds an embedding query call that passes `text`.
bool has_query_texts(const CypherQuery& query);

// Embeds the texts in one call and adds each vector (a list of floats) to `params` under its name. Checks
// what the embedder returns: one vector per text, each of the embedder's dimension, every component finite.
std::expected<void, error::EngineError> embed_query_texts(embeddings::EmbedderHolder* embedder,
                                                         const QueryTextRequests& requests,
                                                         param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::statement
