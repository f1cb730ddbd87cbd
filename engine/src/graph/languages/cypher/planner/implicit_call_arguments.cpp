#include "graph/languages/cypher/planner/implicit_call_arguments.hpp"

#include <algorithm>
#include <string>

namespace tessel::graph::languages::cypher::planner {

void fill_implicit_call_arguments(std::vector<Clause>& clauses, const param::QueryParams& params) {
  for (Clause& clause : clauses) {
    auto* call = clause.as<CallClause>();
    if (call == nullptr || !call->arguments_from_parameters) continue;
    std::vector<std::string> names;
    names.reserve(params.size());
    for (const auto& [name, value] : params) names.push_back(name);
    std::sort(names.begin(), names.end());
    call->parameters.clear();
    for (std::string& name : names) {
      Expression argument{expr::Parameter{name}};
      call->parameters.emplace_back(std::move(name), std::move(argument));
    }
  }
}

}  // namespace tessel::graph::languages::cypher::planner
