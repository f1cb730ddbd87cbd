#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

// Valid-time declarations set up for a test through the container's declaration write, the road a declaration
// statement takes once its audit of the rows has passed: the catalogue records it and the valid-time caches
// learn of it, so a later read sees the declaration as the product would have left it. The bodies live in the
// test-support library, so that a test including this header does not include the container's definition.
namespace tessel::testing {

// Declares (or replaces) the node label's valid time; `abutting_rows` is the count an audit would have found.
void declare_node_valid_time(graph::dir_graph::DirGraph& graph, std::string_view label,
                             graph::features::temporal::TemporalConfig config,
                             std::optional<std::uint64_t> abutting_rows = std::nullopt);

// Adds one declaration of the relationship type, after any it already has, for the configuration's source type
// (none: every source type).
void declare_relationship_valid_time(graph::dir_graph::DirGraph& graph, std::string_view type,
                                     graph::features::temporal::TemporalConfig config,
                                     std::optional<std::uint64_t> abutting_rows = std::nullopt);

}  // namespace tessel::testing
