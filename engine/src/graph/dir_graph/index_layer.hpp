#pragma once

#include "hashing/flat_hash.hpp"

#include "datatypes/value.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/layer_stack.hpp"
#include "graph/storage/mapped/huge_pages.hpp"

namespace tessel::graph::dir_graph {

// One layer of an equality index (a value per key) or of a composite index (a list of values per key, in
// the order of the sorted property names). Keys are stored exactly as written: Int64 1, Float64 1.0 and
// UniqueId 1 are three keys; lookups that must find equal numbers probe every equivalent key. A layer built
// from a whole type is filled as soon as it is sized, so its large tables ask for huge pages.
using EqualityLayer =
    hashing::FlatHashMap<datatypes::Value, IndexSlot, LayerKeyHash, LayerKeyEq,
                        storage::mapped::HugePageAllocator<std::pair<const datatypes::Value, IndexSlot>>>;
using CompositeLayer = hashing::FlatHashMap<ValueList, IndexSlot, LayerKeyHash, LayerKeyEq,
                                           storage::mapped::HugePageAllocator<std::pair<const ValueList, IndexSlot>>>;

using LayeredIndex = LayerStack<EqualityLayer>;
using CompositeIndex = LayerStack<CompositeLayer>;

// The index behind a uniqueness constraint: a list of key values -> the node holding them.
using UniqueValueIndex = hashing::FlatHashMap<ValueList, NodeIndex, LayerKeyHash, LayerKeyEq>;

}  // namespace tessel::graph::dir_graph
