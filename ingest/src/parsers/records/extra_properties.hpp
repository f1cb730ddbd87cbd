#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parsers/records/json_value.hpp"

namespace vantrel::ingest {

// The readers of a parse record's extra-property map.
// The boolean stored under `key`; false for anything else (a string "true" and the number 1 included).
bool extra_flag(const ExtraProperties& extras, std::string_view key);
// The string stored under `key`; none for anything else.
std::optional<std::string> extra_string(const ExtraProperties& extras, std::string_view key);
// The integer stored under `key` when it fits in 64 signed bits; none for floating-point numbers (3.0 too),
// texts, other kinds and integers of 2^63 or more.
std::optional<std::int64_t> extra_int(const ExtraProperties& extras, std::string_view key);

}  // namespace vantrel::ingest
