#include "graph/languages/cypher/statement/query_text_embedding.hpp"

#include <algorithm>

#include "graph/embeddings/vector_metric.hpp"
#include "graph/languages/cypher/ascii_words.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

constexpr std::string_view kNoEmbedderText =
    "Embedding query text for text_score() or CALL db.node_embeddings.query / db.relationship_embeddings.query({text: "
    "...}) requires a registered embedding model. Pass embedder=model to vantrel._run_cli (Python) or register one "
    "with Engine::set_embedder or ExecuteOptions::embedder (C++ hosts), or pass the query as a vector.";

// The lower-case name of an embedding query procedure, or empty for any other call.
std::string embedding_query_name(const CallClause& call) {
  std::string name = ascii_lowered(call.procedure_name);
  if (name.starts_with("tessel.")) name.erase(0, 7);
  return name == "db.node_embeddings.query" || name == "db.relationship_embeddings.query" ? name : std::string();
}

std::string register_text(QueryTextRequests& requests, const std::string& text) {
  for (const auto& [name, held] : requests.texts)
    if (held == text) return name;
  std::string name = "__ts_" + std::to_string(requests.texts.size());
  requests.texts.emplace_back(name, text);
  return name;
}

std::expected<void, std::string> rewrite_call(CallClause& call, const param::QueryParams& params,
                                              QueryTextRequests& requests) {
  const std::string procedure = embedding_query_name(call);
  if (procedure.empty()) return {};
  auto text = std::find_if(call.parameters.begin(), call.parameters.end(),
                           [](const auto& entry) { return entry.first == "text"; });
  if (text == call.parameters.end()) return {};
  const std::string prefix = "CALL " + procedure + ": ";
  const bool has_vector = std::any_of(call.parameters.begin(), call.parameters.end(),
                                      [](const auto& entry) { return entry.first == "vector"; });
  if (has_vector)
    return std::unexpected(prefix +
                           "'text' and 'vector' are mutually exclusive; pass the query as text to embed, or as a vector");
  std::string query_text;
  if (const auto* literal = text->second.as<expr::Literal>(); literal != nullptr && literal->value.is(ValueKind::String)) {
    query_text = literal->value.as_string();
  } else if (const auto* parameter = text->second.as<expr::Parameter>()) {
    const auto found = params.find(parameter->name);
    if (found == params.end()) return std::unexpected(prefix + "parameter $" + parameter->name + " not found");
    if (!found->second.is(ValueKind::String))
      return std::unexpected(prefix + "parameter $" + parameter->name +
                             " for 'text' must be a string; pass a query vector as 'vector'");
    query_text = found->second.as_string();
  } else {
    return std::unexpected(prefix +
                           "'text' must be a string literal or a $parameter; it is embedded once before execution, so "
                           "it cannot depend on a row");
  }
  text->first = "vector";
  text->second = Expression(expr::Parameter{register_text(requests, query_text)});
  return {};
}

std::expected<void, std::string> rewrite_clauses(std::vector<Clause>& clauses, const param::QueryParams& params,
                                                 QueryTextRequests& requests);

std::expected<void, std::string> rewrite_clause(Clause& clause, const param::QueryParams& params,
                                                QueryTextRequests& requests) {
  if (auto* call = clause.as<CallClause>()) return rewrite_call(*call, params, requests);
  if (auto* unioned = clause.as<UnionClause>()) return rewrite_clauses(unioned->query->clauses, params, requests);
  if (auto* subquery = clause.as<CallSubqueryClause>()) return rewrite_clauses(subquery->body->clauses, params, requests);
  if (auto* each = clause.as<ForeachClause>()) return rewrite_clauses(each->body, params, requests);
  return {};
}

std::expected<void, std::string> rewrite_clauses(std::vector<Clause>& clauses, const param::QueryParams& params,
                                                 QueryTextRequests& requests) {
  for (Clause& clause : clauses)
    if (auto ok = rewrite_clause(clause, params, requests); !ok) return ok;
  return {};
}

bool clauses_have_texts(const std::vector<Clause>& clauses) {
  for (const Clause& clause : clauses) {
    if (const auto* call = clause.as<CallClause>()) {
      if (!embedding_query_name(*call).empty() &&
          std::any_of(call->parameters.begin(), call->parameters.end(),
                      [](const auto& entry) { return entry.first == "text"; }))
        return true;
    } else if (const auto* unioned = clause.as<UnionClause>()) {
      if (clauses_have_texts(unioned->query->clauses)) return true;
    } else if (const auto* subquery = clause.as<CallSubqueryClause>()) {
      if (clauses_have_texts(subquery->body->clauses)) return true;
    } else if (const auto* each = clause.as<ForeachClause>()) {
      if (clauses_have_texts(each->body)) return true;
    }
  }
  return false;
}

error::EngineError execution_error(std::string message) {
  return error::EngineError(error::variant::CypherExecution{std::move(message), std::nullopt});
}

}  // namespace

bool has_query_texts(const CypherQuery& query) { return clauses_have_texts(query.clauses); }

std::expected<QueryTextRequests, std::string> prepare_query_texts(CypherQuery& query, const param::QueryParams& params) {
  QueryTextRequests requests;
  if (auto ok = rewrite_clauses(query.clauses, params, requests); !ok) return std::unexpected(std::move(ok.error()));
  return requests;
}

std::expected<void, error::EngineError> embed_query_texts(embeddings::EmbedderHolder* holder,
                                                         const QueryTextRequests& requests,
                                                         param::QueryParams& params) {
  if (requests.texts.empty()) return {};
  auto embedder = holder != nullptr ? holder->get() : std::shared_ptr<embeddings::TextEmbedder>();
  if (!embedder) return std::unexpected(execution_error(std::move(embedder.error())));
  if (*embedder == nullptr) return std::unexpected(execution_error(std::string(kNoEmbedderText)));
  embeddings::TextEmbedder& model = **embedder;
  if (auto loaded = model.load(); !loaded) return std::unexpected(execution_error(std::move(loaded.error())));
  std::vector<std::string> texts;
  texts.reserve(requests.texts.size());
  for (const auto& [name, text] : requests.texts) texts.push_back(text);
  auto vectors = model.embed(texts);
  const std::size_t dimension = model.dimension();
  model.release();
  if (!vectors) return std::unexpected(execution_error(std::move(vectors.error())));
  if (vectors->size() != texts.size())
    return std::unexpected(execution_error("text_score: model.embed() returned " + std::to_string(vectors->size()) +
                                           " vectors for " + std::to_string(texts.size()) + " texts"));
  for (const std::vector<float>& vector : *vectors) {
    if (vector.size() != dimension)
      return std::unexpected(execution_error("text_score: model returned a vector of dimension " +
                                             std::to_string(vector.size()) + " (expected " + std::to_string(dimension) +
                                             ")"));
    if (auto bad = embeddings::first_non_finite(vector))
      return std::unexpected(execution_error("text_score: model returned an invalid vector: " +
                                             embeddings::non_finite_coordinate_text(bad->first, bad->second)));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Value::List components;
    components.reserve((*vectors)[i].size());
    for (const float component : (*vectors)[i]) components.push_back(Value::float64(component));
    params.insert_or_assign(requests.texts[i].first, Value::list(std::move(components)));
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::statement
