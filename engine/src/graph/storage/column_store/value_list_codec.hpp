#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "datatypes/value.hpp"

namespace tessel::graph::storage::column_store {

// A list of values as a varint count followed by each value's binary form (the payload of a List value
// and the blob of a "mixed" packed column).
void encode_value_list_payload(std::span<const datatypes::Value> values, std::vector<std::uint8_t>& out);

}  // namespace tessel::graph::storage::column_store
