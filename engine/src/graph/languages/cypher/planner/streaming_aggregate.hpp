#pragma once

#include <optional>
#include <span>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"

// Which steps run as the streaming aggregation: a RETURN or WITH whose items are grouping keys (variables and
// properties) and plain aggregates of one argument, with no HAVING, and at least one aggregate. Decided once
// the passes have made the steps final, so that no later pass changes a step under its decision.
namespace tessel::graph::languages::cypher::planner {

// The steps from a RETURN or WITH onwards (an ORDER BY and a literal LIMIT right after it cut the groups); none
// when the first step does not stream.
std::optional<StreamingAggregate> streaming_aggregate_of(std::span<const PlanStep> from);

// A RETURN alone or a fused node-scan aggregate's projection, as that step runs its own: its rows bind the scanned node alone, so any
// expression without an aggregate groups them (`labels(n)[0]`, `n.a + n.b`), an item may compute over
// aggregates (`count(n) + 1`) and a HAVING over the output columns filters the groups; the aggregation then
// holds a row per group instead of a row per node.
std::optional<StreamingAggregate> scan_streaming_aggregate_of(const ProjectionParts& clause);

// Sets `streaming_aggregate` on every step of the list that streams and clears it on every other.
void decide_streaming_aggregates(std::vector<PlanStep>& steps);

}  // namespace tessel::graph::languages::cypher::planner
