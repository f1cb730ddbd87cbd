#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/features/temporal/endpoint_index.hpp"
#include "graph/features/temporal/temporal_caches.hpp"

// The endpoint indexes of a graph's node declarations, built on first request from the same property reads
// the row-by-row validity test makes, and kept in the graph's temporal caches until the next write.
namespace tessel::graph::dir_graph {

// The index of a declaration target under its configuration, from the caches or freshly built within the
// byte cap (less what the caches hold). A node target covers the nodes carrying its label; a relationship
// target the relationships of its type whose source node's type is its source type, or, without one, whose
// source type has no declaration of its own for the type. Never fails: a disk graph, an unreadable or
// sub-microsecond bound and an overrun of the cap are declines, with the counters still complete.
features::temporal::EndpointIndexLookup temporal_endpoint_index_get(const DirGraph& graph,
                                                                    const features::temporal::DeclarationTarget& target,
                                                                    const features::temporal::TemporalConfig& config);

// One listed declaration with the row-quality counts of its rows.
struct DeclarationRow {
  features::temporal::PersistedDeclaration declaration;
  // An unsourced relationship declaration whose type holds another unsourced one.
  bool ambiguous = false;
  std::uint64_t empty_rows = 0;
  std::uint64_t unreadable_rows = 0;
};

// The graph's declarations in listing order, each with the counts its endpoint index build reports.
std::vector<DeclarationRow> temporal_declarations_rows(const DirGraph& graph);

// The nodes carrying the label that are valid at the instant under the configuration; none when no index is
// available or the instant has no microsecond form.
std::optional<std::uint64_t> type_valid_row_count(const DirGraph& graph, std::string_view label,
                                                  const features::temporal::TemporalConfig& config,
                                                  const features::temporal::ValidInstant& instant);

}  // namespace tessel::graph::dir_graph
