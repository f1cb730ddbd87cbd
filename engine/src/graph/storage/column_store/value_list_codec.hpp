#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatypes/value.hpp"

namespace tessel::graph::storage::column_store {

// A list of values as a varint count followed by each value's binary form (the payload of a List value).
void encode_value_list_payload(std::span<const datatypes::Value> values, std::vector<std::uint8_t>& out);

// Decodes such a list; the error is the codec's text, or "payload has <n> trailing bytes" when bytes
// remain after the list.
std::expected<datatypes::Value::List, std::string> decode_value_list_payload(std::span<const std::uint8_t> payload);

// A property map in its binary form (varint count, then key text and value per entry); none when it does
// not decode or bytes remain after it.
std::optional<datatypes::PropMap> decode_property_map_payload(std::span<const std::uint8_t> payload);

}  // namespace tessel::graph::storage::column_store
