#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

// The length of a value's compact JSON text (no spaces, non-ASCII kept as UTF-8, invalid UTF-8 replaced), the
// form every answer is written in, found by walking the value instead of writing the text: a budget asks of
// large results whether they fit, and asks it often.
namespace ferrule::core {

// The whole length.
std::uint64_t json_serialized_len(const nlohmann::json& value);

// As json_serialized_len while the length is at most `limit`; past it, some number above `limit`, found
// without walking the rest of the value.
std::uint64_t json_serialized_len_upto(const nlohmann::json& value, std::uint64_t limit);

}  // namespace ferrule::core
