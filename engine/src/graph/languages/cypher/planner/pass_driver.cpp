#include "graph/languages/cypher/planner/pass_driver.hpp"

#include <array>
#include <span>

#include "graph/languages/cypher/planner/limit_hints.hpp"
#include "graph/languages/cypher/planner/where_pushdown.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

void run_push_where_into_match(CypherQuery& query) { push_where_into_match(query.clauses); }

void run_push_limit_into_match(CypherQuery& query) { push_limit_into_match(query.clauses); }
void run_push_limit_into_aggregate(CypherQuery& query) { push_limit_into_aggregate(query.clauses); }

constexpr std::array<OptimizerPass, 3> kPasses{{{"push_where_into_match", &run_push_where_into_match},
                                                {"push_limit_into_match", &run_push_limit_into_match},
                                                {"push_limit_into_aggregate", &run_push_limit_into_aggregate}}};

}  // namespace

std::span<const OptimizerPass> optimizer_passes() { return kPasses; }

void optimize_statement(CypherQuery& query, const dir_graph::DirGraph&, const param::QueryParams&,
                        const std::set<std::string>& skip_passes) {
  query.optimizer_tags.clear();
  for (const OptimizerPass& pass : kPasses) {
    if (skip_passes.contains(std::string(pass.name))) continue;
    const std::string before = query.explain ? render_clauses(query.clauses) : std::string();
    pass.run(query);
    if (query.explain && render_clauses(query.clauses) != before) query.optimizer_tags.emplace_back(pass.name);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
