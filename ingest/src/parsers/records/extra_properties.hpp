#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::ingest {

// Free-form values of the parse records (extra properties, enum variant details) are JSON values whose
// objects keep the keys in ascending byte order, as every reader of these maps expects.

// The extra-property map of function and class records: property name to value; inserting under an existing
// key replaces its value.
using ExtraProperties = nlohmann::json::object_t;

// The readers of a parse record's extra-property map.
// The boolean stored under `key`; false for anything else (a string "true" and the number 1 included).
bool extra_flag(const ExtraProperties& extras, std::string_view key);
// The string stored under `key`; none for anything else.
std::optional<std::string> extra_string(const ExtraProperties& extras, std::string_view key);
// The integer stored under `key` when it fits in 64 signed bits; none for floating-point numbers (3.0 too),
// texts, other kinds and integers of 2^63 or more.
std::optional<std::int64_t> extra_int(const ExtraProperties& extras, std::string_view key);
// Whether the value under `key` is an integer greater than zero, however large.
bool extra_positive_integer(const ExtraProperties& extras, std::string_view key);

}  // namespace vantrel::ingest
