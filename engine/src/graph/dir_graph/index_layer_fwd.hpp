#pragma once

#include "hashing/flat_hash.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::storage {
template <class T>
struct HugePageAllocator;
}

// The index layers by name, for headers that name them (the container's reads of its built indexes) without
// the layer stack, the keyed hasher and the allocator behind them (`index_layer.hpp`).
namespace tessel::graph::dir_graph {

template <typename Map>
class LayerStack;
class LayerKeyHash;
struct LayerKeyEq;

// What a layer holds for a key: a node list, or a tombstone (none) that hides the key in every older layer.
using IndexSlot = std::optional<NodeList>;
using ValueList = std::vector<datatypes::Value>;

// One layer of an equality index (a value per key) or of a composite index (a list of values per key, in
// the order of the sorted property names). Keys are stored exactly as written: Int64 1, Float64 1.0 and
// UniqueId 1 are three keys; lookups that must find equal numbers probe every equivalent key. A layer built
// from a whole type is filled as soon as it is sized, so its large tables ask for huge pages.
using EqualityLayer =
    hashing::FlatHashMap<datatypes::Value, IndexSlot, LayerKeyHash, LayerKeyEq,
                        storage::HugePageAllocator<std::pair<const datatypes::Value, IndexSlot>>>;
using CompositeLayer = hashing::FlatHashMap<ValueList, IndexSlot, LayerKeyHash, LayerKeyEq,
                                           storage::HugePageAllocator<std::pair<const ValueList, IndexSlot>>>;

using LayeredIndex = LayerStack<EqualityLayer>;
using CompositeIndex = LayerStack<CompositeLayer>;

// The index behind a uniqueness constraint: a list of key values -> the node holding them.
using UniqueValueIndex = hashing::FlatHashMap<ValueList, NodeIndex, LayerKeyHash, LayerKeyEq>;

}  // namespace tessel::graph::dir_graph
