#pragma once

#include <span>

#include "datatypes/value.hpp"

namespace tessel::graph::storage::column_store {

// Whether a node reference occurs anywhere inside the value: itself, in lists and maps, in the property
// maps of node and relationship values, in paths. Decoded values nest at most the binary reader's limit
// deep, so the walk's recursion is bounded.
bool contains_node_refs(const datatypes::Value& value);

// Whether a List or Map entry of an overflow record holds a node reference; a composite that does not
// decode ends the walk with false.
bool overflow_record_has_node_refs(std::span<const std::uint8_t> record);

}  // namespace tessel::graph::storage::column_store
