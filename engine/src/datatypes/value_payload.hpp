#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "codec/codec_error.hpp"
#include "datatypes/value.hpp"

namespace tessel::datatypes {

// A whole stored payload holding a sequence of values in the binary form. The payload is refused before
// decoding when its size or the caller's estimate of the memory it needs exceeds the limits, and after
// decoding when bytes remain.
std::expected<std::vector<Value>, codec::CodecError> decode_value_list_payload(std::span<const std::uint8_t> bytes,
                                                                               std::uint64_t allocation_estimate,
                                                                               std::uint64_t size_limit,
                                                                               std::uint64_t allocation_limit);

// A whole stored payload holding one property map (count, then key text and value per entry).
std::expected<PropMap, codec::CodecError> decode_property_map_payload(std::span<const std::uint8_t> bytes,
                                                                      std::uint64_t allocation_estimate,
                                                                      std::uint64_t allocation_limit);

}  // namespace tessel::datatypes
