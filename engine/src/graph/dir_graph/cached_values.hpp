#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_cache_values.hpp"
#include "graph/schema/graph_config.hpp"

namespace tessel::graph::features::temporal {
class TemporalCaches;
}

namespace tessel::graph::dir_graph {

// Values derived from a graph's data and kept with it until a write changes what they were derived from.
// Each cache has its own lock, so readers on several threads fill them through a const graph; a copy of the
// graph starts with them empty, except the property statistics, which are keyed by the generation they were
// taken at and shared with the copies. A writer that changes what a value was derived from drops it.
//
// A unit that only reads or drops these includes this header and knows the graph as `dir_graph_fwd.hpp`
// declares it; the caches' record (`graph_caches.hpp`) stays with the container's own code.

// Edges per connection type name, counted once and kept.
std::shared_ptr<const EdgeTypeCounts> edge_type_counts(const DirGraph& graph);
bool has_edge_type_counts(const DirGraph& graph);
// The (source type, connection type, target type) triples of the edges with their counts: the kept list, or
// a count of the edges that is then kept.
std::vector<ConnectivityTriple> compute_type_connectivity(const DirGraph& graph);
// The kept list only; none when nothing has counted or installed one.
std::optional<std::vector<ConnectivityTriple>> type_connectivity(const DirGraph& graph);
// Installs a list counted elsewhere (a saved file's metadata or sidecar); none drops the kept one.
void set_type_connectivity(const DirGraph& graph, std::optional<std::vector<ConnectivityTriple>> triples);
bool has_type_connectivity(const DirGraph& graph);
// Drops the edge counts and the connectivity, for a writer that added or removed edges.
void invalidate_edge_caches(const DirGraph& graph);

// The keys of the property names some type uses as its id or title alias; rebuilt when either alias map has
// been replaced since.
std::shared_ptr<const AliasKeySet> alias_property_keys(const DirGraph& graph);
void invalidate_alias_property_keys(const DirGraph& graph);

// The planner's estimate of the distinct values of a type's property; none for a type too large to count, a
// type without nodes or a property no node carries.
std::optional<std::uint64_t> property_stats_estimate(const DirGraph& graph, std::string_view type,
                                                     std::string_view property);

// The valid-time caches: the endpoint indexes, masks and slices the valid-time reads build, stamped with the
// write generation they were built at.
features::temporal::TemporalCaches& temporal_caches(const DirGraph& graph) noexcept;

}  // namespace tessel::graph::dir_graph
