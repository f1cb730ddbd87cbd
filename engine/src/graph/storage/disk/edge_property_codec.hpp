#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <utility>

#include "codec/codec_error.hpp"
#include "datatypes/value.hpp"
#include "graph/storage/names/interner.hpp"

// One edge's property list in the compact varint binary form the disk graph persists: the pair count,
// then per pair the key's 64-bit number and the value's compact binary form, in list order.
namespace tessel::graph::storage::disk {

inline constexpr const char* kEdgePropertyCodec = "postcard-v1";

// One property of an edge, as the edge records hold it.
using EdgeProperty = std::pair<InternedKey, datatypes::Value>;
using EdgePropertyList = std::vector<EdgeProperty>;

// Appends the encoded list to `out`.
void edge_properties_encode(std::span<const EdgeProperty> properties, std::vector<std::uint8_t>& out);

// Decodes exactly one list from `bytes`: malformed input fails with a decode error naming the codec,
// bytes left over after the last pair with the trailing-bytes error.
std::expected<EdgePropertyList, codec::CodecError> edge_properties_decode(std::span<const std::uint8_t> bytes);

}  // namespace tessel::graph::storage::disk
