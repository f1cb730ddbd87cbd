#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/temporal_diagnostics.hpp"

namespace tessel::graph::dir_graph {
struct DirGraph;
}

// The valid-time record a statement reports with its result (temporal_diagnostics.hpp), made from the
// statement's context and the graph's declarations, and the texts it is made of.
namespace tessel::graph::languages::cypher::pattern {

// How the context came to the statement: "explicit", "all" for an explicit FOR VALID_TIME ALL, "default",
// or "skipped:" and the reason the graph's default was not taken.
std::string valid_time_context_source(const StatementContext& context);

// "%Y-%m-%d" for a date, the date-time with its fraction when it has one otherwise.
std::string valid_instant_text(const features::temporal::ValidInstant& instant);

// Every declaration of the graph as a target, in target order (node labels, then relationship types by
// name and source type), each (type, source type) once: what a statement's filter is built over.
GuardTemplate declared_targets(const features::temporal::ValidTimeRegistry& registry);

// The record of a statement whose context resolved to `instant` (none for a context without one) and that
// runs down `route`. None when the statement has no context, when its instant did not evaluate, and for a
// context without an instant on a graph that declares nothing. The targets are those the statement's guards
// reach; with none, the route is plain whatever was given.
std::optional<TemporalDiagnostics> valid_time_diagnostics(
    const dir_graph::DirGraph& graph, const std::optional<StatementContext>& context,
    const std::optional<features::temporal::ValidInstant>& instant, std::string_view route);

}  // namespace tessel::graph::languages::cypher::pattern
