#pragma once

#include <cstdint>
#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::features::temporal {
struct DeclarationTarget;
struct TemporalConfig;
}  // namespace tessel::graph::features::temporal

namespace tessel::graph::dir_graph {

// The valid-time declarations as a schema statement or the fluent writer changes them, once per statement.
// Each changes the catalogue's registry and tells the valid-time caches in the same step, so a later clause of
// the same statement reads the declarations as they are now; a unit that needs nothing else of the graph
// includes this header and knows the graph as `dir_graph_fwd.hpp` declares it.

// False when the target had no declaration.
bool remove_valid_time_declaration(DirGraph& graph, const features::temporal::DeclarationTarget& target);
// The caller has found the declaration new (`temporal_declaration_conflict_check`).
void insert_valid_time_declaration(DirGraph& graph, const features::temporal::DeclarationTarget& target,
                                   features::temporal::TemporalConfig config,
                                   std::optional<std::uint64_t> abutting_rows);

}  // namespace tessel::graph::dir_graph
