#pragma once

#include <expected>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/features/temporal/valid_interval.hpp"

// What the whole graph hides at an instant, whatever one statement reaches: the guard over every declaration,
// kept in the graph's temporal caches until the graph or its declarations change, and the check, kept per
// instant beside it, that it hides no row there.
namespace tessel::graph::languages::cypher::pattern {

// Every declaration under its registered configuration, in target order; the refusal of a relationship type
// with several unsourced declarations, word for word as a statement reaching it meets it.
features::temporal::FullGuard full_guard_targets(const dir_graph::DirGraph& graph);

// Whether no declared row of the graph is hidden at the instant: every declaration has an endpoint index that
// counts as many rows valid there as it covers. A refused full guard, or a declaration only a row-by-row test
// can answer, hides something as far as this check knows; the graph without declarations hides nothing.
bool whole_graph_hides_nothing(const dir_graph::DirGraph& graph, const features::temporal::ValidInstant& instant);

}  // namespace tessel::graph::languages::cypher::pattern
