#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "datatypes/value.hpp"

namespace tessel::graph::storage::column_store {

// The List (tag 9) or Map (tag 10) held by an overflow payload in the binary value form; none when it
// does not decode or bytes remain after it.
std::optional<datatypes::Value> decode_overflow_composite(std::uint8_t tag, std::span<const std::uint8_t> payload);

}  // namespace tessel::graph::storage::column_store
