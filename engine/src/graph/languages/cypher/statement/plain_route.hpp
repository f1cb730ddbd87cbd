#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A statement read as of an instant at which no declared row of the graph is hidden runs as the same
// statement without its context: planned with every fusion the guards would have kept out, and without a row
// filter to consult. Typical for "today" on current data, so the graph's default costs such reads nothing.
namespace tessel::graph::languages::cypher::statement {

// The text to plan without the context, or none when the statement runs under its guards: an EXPLAIN, a
// context without an instant or with a refusal, a statement whose guards reach no declared target, or an
// instant at which something is hidden. Under the graph's default the text is the statement itself (planned
// with the default suppressed); an explicit prefix is cut off, by characters, keeping PROFILE.
std::optional<std::string> plain_route_statement(std::string_view text, const Plan& plan,
                                                 const dir_graph::DirGraph& graph,
                                                 const features::temporal::ValidInstant& instant);

}  // namespace tessel::graph::languages::cypher::statement
