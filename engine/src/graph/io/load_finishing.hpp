#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/stable_graph.hpp"

// Older writers stored node references (a node's internal number) inside titles and property values. A load
// replaces each by the title of the node it names before anyone sees the graph, and refuses the graph when
// that rewrite would breach a constraint the file did not already breach.
namespace tessel::graph::io {

// The load's memory estimate made from the metadata, and the ceiling it was held to.
struct LoadBudget {
  std::uint64_t estimated_peak = 0;
  std::uint64_t ceiling = 0;
};

// The (type, property) pairs whose stored values were rewritten: stored text indexes of those pairs no longer
// describe the values. A rewritten title counts as "title" and as the type's title alias.
struct NormalizedProperties {
  hashing::FlatHashSet<std::pair<std::string, std::string>> node_pairs;
  hashing::FlatHashSet<std::pair<storage::InternedKey, storage::InternedKey>> relationship_pairs;
};

// The entries whose value holds a node reference anywhere inside, copied in list order.
std::vector<std::pair<storage::InternedKey, datatypes::Value>> collect_node_ref_entries(
    std::span<const std::pair<storage::InternedKey, datatypes::Value>> entries);

// A relationship whose properties hold node references: the entries to rewrite, in list order.
struct PendingEdgeRewrite {
  std::vector<std::pair<storage::InternedKey, datatypes::Value>> properties;
  storage::EdgeIndex edge = 0;
};

// The relationships of in-memory edge slots that hold node references, in slot order, scanned in ranges
// side by side. It reads the edge slots alone, so a load may run it beside stages that write node records.
std::vector<PendingEdgeRewrite> discover_edge_rewrites(const storage::StableGraph& slots);

// Rewrites the node references of a graph the load still holds alone. Refusals: the budget exceeded by the
// rewrite's own state (out of memory, before any change), a breach the rewrite introduced (invalid data,
// after the change: the caller drops the graph). A graph without references is left untouched.
std::expected<NormalizedProperties, IoError> finish_graph_load(dir_graph::DirGraph& graph,
                                                               const std::optional<LoadBudget>& budget);
// The same with the relationships to rewrite already found (discover_edge_rewrites) on the edges as they
// are now.
std::expected<NormalizedProperties, IoError> finish_graph_load(dir_graph::DirGraph& graph,
                                                               const std::optional<LoadBudget>& budget,
                                                               std::vector<PendingEdgeRewrite> edges);

}  // namespace tessel::graph::io
