#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/endpoint_index.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/features/temporal/validity_mask.hpp"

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

// The mask of the rows a list of declarations hides at an instant, with which of them it answers for.
struct IndexedValidityMask {
  // Per declaration of the request, in its order: whether the mask answers for it. One it does not (its
  // index declined, the instant below microseconds, no room for the mask) is left to the row-by-row tests.
  std::vector<bool> covered;
  // The covered declarations with their counts at the instant, in request order.
  std::vector<features::temporal::CoveredTarget> covered_targets;
  // The rows hidden; none when nothing is covered, or when the covered declarations hide nothing.
  std::shared_ptr<const features::temporal::ValidityMask> mask;
};

// The covered declarations' endpoint indexes turned into the graph's cached mask for the instant. A disk
// graph keeps no endpoint index, so none of its declarations is covered.
IndexedValidityMask validity_mask_from_indexes(
    const DirGraph& graph,
    const std::vector<std::pair<features::temporal::DeclarationTarget, features::temporal::TemporalConfig>>& targets,
    const features::temporal::ValidInstant& instant);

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
