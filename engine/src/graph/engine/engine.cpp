#include "graph/engine/engine.hpp"

#include "graph/languages/cypher/parser/parse_cache.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/languages/cypher/statement/result_csv.hpp"
#include "graph/parallel/query_pool.hpp"

namespace tessel::graph::engine {

struct Engine::Parts {
  explicit Parts(std::optional<std::uint64_t> query_threads) : query_pool(query_threads) {}
  languages::cypher::ParseCache parse_cache;
  languages::cypher::planner::PlanCaches plan_caches;
  parallel::QueryPool query_pool;
};

Engine::Engine(std::optional<std::uint64_t> query_threads) : parts_(std::make_unique<Parts>(query_threads)) {}

Engine::~Engine() = default;

languages::cypher::statement::EngineResources Engine::resources() {
  return {&parts_->parse_cache, &parts_->plan_caches, &parts_->query_pool};
}

std::expected<QueryResult, error::EngineError> Engine::query(const dir_graph::DirGraph& graph, std::string_view text,
                                                             QueryOptions options) {
  options.engine = resources();
  return languages::cypher::statement::execute_read(graph, text, options);
}

std::string result_csv(const QueryResult& result) { return languages::cypher::statement::result_to_csv(result); }

}  // namespace tessel::graph::engine
