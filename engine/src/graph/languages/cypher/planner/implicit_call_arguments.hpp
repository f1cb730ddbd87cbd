#pragma once

#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "param/query_params.hpp"

// A standalone CALL written without an argument list (`CALL proc`) takes its arguments from the statement's
// parameters of the same names. The procedures take their arguments as a map of keys, so every parameter the
// statement was given is one argument under its own name (`CALL proc({name: $name, ...})`), in name order so
// that a plan does not depend on the parameter map's order; a key the procedure does not take fails its own
// argument check as it would written out.
namespace tessel::graph::languages::cypher::planner {

// Gives each such call among `steps` the arguments it runs with, in its step's record; the clause stays as
// written.
void fill_implicit_call_arguments(std::vector<PlanStep>& steps, const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::planner
