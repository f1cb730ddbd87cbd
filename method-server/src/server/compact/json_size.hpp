#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace ferrule::compact {

// The size of a value's JSON text, estimated without writing it: one separator per item more than the compact
// text holds, escapes not counted.
std::uint64_t json_size_estimate(const nlohmann::json& value);

}  // namespace ferrule::compact
