#pragma once

#include <cstddef>
#include <expected>

#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "datatypes/value.hpp"

namespace tessel::datatypes {

// Nesting depth of lists, maps and graph elements the binary reader accepts. Stored bytes come from files
// and logs that may be damaged or hostile, and each level costs the reader a stack frame.
inline constexpr std::size_t kMaxBinaryNesting = 512;

// Appends the value's compact binary form: its variant index byte and its payload.
void encode_value_binary(const Value& value, codec::postcard::Writer& out);
void encode_node_body(const NodeValue& node, codec::postcard::Writer& out);
void encode_relationship_body(const RelValue& rel, codec::postcard::Writer& out);

// A property map alone (entry count, then key text and value per entry, in key order).
void encode_prop_map_binary(const PropMap& map, codec::postcard::Writer& out);

// Reads one value and advances the reader past it.
std::expected<Value, codec::postcard::DecodeError> decode_value_binary(codec::postcard::Reader& in);
// Reads a property map body; unsorted or repeated keys are sorted with the last duplicate winning.
std::expected<PropMap, codec::postcard::DecodeError> decode_prop_map_binary(codec::postcard::Reader& in);

}  // namespace tessel::datatypes
