/*
 * Steps without a call, or whose call does not take its arguments from the parameters, are left as
 * they are.
 */
#include "graph/languages/cypher/planner/implicit_call_arguments.hpp"

#include <algorithm>
#include <string>

namespace tessel::graph::languages::cypher::planner {

void fill_implicit_call_arguments(std::vector<PlanStep>& steps, const param::QueryParams& params) {
  for (PlanStep& step : steps) {
    const KeptCall call = step.kept_call();
    if (!call || !call.arguments_from_parameters()) continue;
    std::vector<std::string> names;
    names.reserve(params.size());
    for (const auto& [name, value] : params) names.push_back(name);
    std::sort(names.begin(), names.end());
    PropertyList arguments;
    arguments.reserve(names.size());
    for (std::string& name : names) {
      // The parameter expression copies the name first, because the next line moves the same
      // string into the argument's key.
      Expression argument{expr::Parameter{name}};
      arguments.emplace_back(std::move(name), std::move(argument));
    }
    step.plan_call_arguments(std::move(arguments));
  }
}

}  // namespace tessel::graph::languages::cypher::planner
