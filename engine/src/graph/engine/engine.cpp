/*
 * Runs read statements with the caches, query pool and embedder that one engine owns and lends to
 * each of them. A statement's options are completed with these parts before it executes, and a
 * failure is reworded to suit the statement before it is returned. The questions about a text go
 * through the same parse cache as its execution.
 */
#include "graph/engine/engine.hpp"

#include "graph/engine/refused_memory.hpp"
#include "graph/languages/cypher/executor/ceiling_advice.hpp"

#include "graph/languages/cypher/executor/expression/regex_cache.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/statement/result_csv.hpp"
#include "graph/parallel/query_pool.hpp"

namespace tessel::graph::engine {

// Members are destroyed in reverse order, so the query pool is gone before the caches declared
// above it.
struct Engine::Parts {
  explicit Parts(std::optional<std::uint64_t> query_threads) : query_pool(query_threads) {}
  languages::cypher::ParseCache parse_cache;
  languages::cypher::planner::PlanCaches plan_caches;
  languages::cypher::executor::expression::RegexCache regex_cache;
  parallel::QueryPool query_pool;
  std::shared_ptr<embeddings::EmbedderHolder> embedder;
};

Engine::Engine(std::optional<std::uint64_t> query_threads) : parts_(std::make_unique<Parts>(query_threads)) {}

// Defined here because deleting the parts needs their complete type, which the header only
// declares.
Engine::~Engine() = default;

// Lends plain pointers into the engine's parts, so the returned record must not be used after the
// engine is destroyed.
languages::cypher::statement::EngineResources Engine::resources() {
  return {&parts_->parse_cache, &parts_->plan_caches, &parts_->query_pool, &parts_->regex_cache};
}

std::expected<QueryResult, error::EngineError> Engine::query(const dir_graph::DirGraph& graph, std::string_view text,
                                                             QueryOptions options) {
  // The options are this call's own copy, so filling them in does not change the caller's.
  options.engine = resources();
  // An embedder named by the statement's options wins. The field stays empty when the host has
  // registered none either.
  if (!options.embedder) options.embedder = parts_->embedder;
  auto result = languages::cypher::statement::execute_read(graph, text, options);
  if (!result) {
    release_refused_memory();
    return std::unexpected(worded_for_statement(text, std::move(result.error())));
  }
  return result;
}

error::EngineError Engine::worded_for_statement(std::string_view text, error::EngineError failure) {
  const auto* execution = failure.get_if<error::variant::CypherExecution>();
  // Other kinds of failure leave before the text is inspected, so they cost no lookup.
  if (!execution) return failure;
  // Only a failed statement pays for this; its parse is in the cache already.
  const auto inspection = inspect(text);
  // A text that fails to parse, or has no limit, keeps its original message.
  if (!inspection || !inspection->limited) return failure;
  // The failure is reached through a const pointer, so a copy is reworded and wrapped in a new
  // error.
  error::variant::CypherExecution worded = *execution;
  worded.message = languages::cypher::executor::ceiling_advice_for_limited_statement(std::move(worded.message));
  return error::EngineError(std::move(worded));
}

std::expected<std::shared_ptr<const languages::cypher::ParsedStatement>, error::EngineError> Engine::parsed(
    std::string_view text) {
  // The call requires this record, but nothing here reads it; sets_own_context is where it is
  // used.
  languages::cypher::ParseWork work;
  return parts_->parse_cache.parse_shared(text, work);
}

std::expected<QueryInspection, error::EngineError> Engine::inspect(std::string_view text) {
  // Through the parse cache the statement's run reads too, so the text is parsed once for both.
  const auto statement = parsed(text);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return languages::cypher::inspect_parsed((*statement)->query);
}

bool Engine::sets_own_context(std::string_view text) {
  languages::cypher::ParseWork work;
  const auto parsed = parts_->parse_cache.parse_shared(text, work);
  // A failed parse is never kept, so `work` is always this call's own reading of a text that fails.
  return parsed ? (*parsed)->query.context.has_value() : work.opens_with_context;
}

void Engine::set_embedder(std::shared_ptr<embeddings::EmbedderHolder> embedder) {
  // Replaces the previous holder for statements run from now on. A null one leaves them with only
  // the embedder their own options name.
  parts_->embedder = std::move(embedder);
}

const std::shared_ptr<embeddings::EmbedderHolder>& Engine::embedder() const { return parts_->embedder; }

std::string with_front_end_ceiling_advice(std::string text, std::string_view advice) {
  // The ceiling's text ends by naming the budget setting that lifts it, then the advice on setting it.
  const std::string tail = " that applies when no max_work_units is set. " + std::string(kSafetyCeilingAdvice);
  // Matches only at the very end of the text. "X that applies when no max_work_units is set."
  // followed by the engine's advice becomes "X. " followed by the given advice, the new full stop
  // closing the sentence that was cut.
  if (text.ends_with(tail)) text.replace(text.size() - tail.size(), tail.size(), ". " + std::string(advice));
  return text;
}

std::string result_csv(const QueryResult& result) { return languages::cypher::statement::result_to_csv(result); }

}  // namespace tessel::graph::engine
