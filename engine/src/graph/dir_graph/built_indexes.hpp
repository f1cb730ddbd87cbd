#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/index_layer_fwd.hpp"
#include "graph/schema/index_keys.hpp"
#include "graph/storage/scan/shared_property_index.hpp"

namespace tessel::graph::storage::disk {
class GlobalIndexCache;
}

namespace tessel::graph::dir_graph {

// An equality index over the ordered values of one property (`range_index_layer.hpp`).
class RangeIndex;

// The graph's built indexes, as the batch writers, the index bundles of a save, the write checks and the
// description read them: one table of each kind, keyed as the catalogue declares its keys. Each read runs once
// per batch, save or statement, not per row, so they stay out of line; a unit that needs nothing else of the
// graph includes this header and knows the graph as `dir_graph_fwd.hpp` declares it, and one that reads an
// index's entries includes the index's own header (`index_layer.hpp`, `range_index_layer.hpp`,
// `storage/disk/property_index.hpp`, `storage/scan/global_index_cache.hpp`).
//
// A declared equality key is in `graph_property_indices` (built from the nodes) or in
// `graph_persisted_equality` (served from a disk graph's bundle, `persisted_equality.hpp`), never in both.

using PropertyIndexTable = hashing::FlatHashMap<PropertyIndexKey, LayeredIndex>;
using CompositeIndexTable = hashing::FlatHashMap<CompositeIndexKey, CompositeIndex>;
using RangeIndexTable = hashing::FlatHashMap<PropertyIndexKey, RangeIndex>;
using UniqueIndexTable = hashing::FlatHashMap<CompositeIndexKey, UniqueValueIndex>;
using PersistedEqualityIndexes = hashing::FlatHashMap<PropertyIndexKey, storage::disk::SharedPropertyIndex>;

const PropertyIndexTable& graph_property_indices(const DirGraph& graph) noexcept;
const CompositeIndexTable& graph_composite_indices(const DirGraph& graph) noexcept;
const RangeIndexTable& graph_range_indices(const DirGraph& graph) noexcept;
// The indexes behind the uniqueness constraints.
const UniqueIndexTable& graph_unique_indices(const DirGraph& graph) noexcept;
const PersistedEqualityIndexes& graph_persisted_equality(const DirGraph& graph) noexcept;

// True while a bulk load leaves the index builds for its end (`leave_deferred_index_state`).
bool graph_index_builds_deferred(const DirGraph& graph) noexcept;

// The disk graph's global bundles, opened or remembered absent, and the properties pending a rebuild.
const storage::disk::GlobalIndexCache& graph_persisted_global(const DirGraph& graph) noexcept;
// The persisted index bundles, typed and global, describe the graph as of this count of the storage's index
// changes (an open, or a save that wrote or shared every one of them into its generation).
void mark_graph_persisted_indexes_fresh(DirGraph& graph, std::uint64_t index_changes);

// The properties of the type with an equality index (built or persisted) or a range index, sorted, each once.
std::vector<std::string> graph_indexed_properties_of_type(const DirGraph& graph, std::string_view type);

}  // namespace tessel::graph::dir_graph
