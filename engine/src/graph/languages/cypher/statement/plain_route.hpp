#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// Whether a statement read as of an instant runs down the plain route: no declared row of the whole graph is
// hidden at the instant, so the statement runs as planned with no row filter to consult. Typical for "today"
// on current data. A statement whose own targets hide nothing while other declarations hide rows runs
// unfiltered too, but down the guarded route, as its guards were still in force.
namespace tessel::graph::languages::cypher::statement {

// False for an EXPLAIN, a context without an instant or with a refusal, and a statement whose guards reach
// no declared target (which reports the plain route by itself).
bool plain_route_statement(const Plan& plan, const dir_graph::DirGraph& graph,
                           const features::temporal::ValidInstant& instant);

}  // namespace tessel::graph::languages::cypher::statement
