#pragma once

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <limits>

// Exact comparisons of JSON values, for checking parameters against a declared schema (enum membership,
// minimum and maximum): numbers compare by their mathematical value, whichever of the reader's three number
// forms (unsigned, negative integer, double) holds them.
namespace tessel::param {

// The largest unsigned number the reader may hold that is still a signed 64-bit integer.
inline constexpr std::uint64_t kLargestSignedInteger = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The exact order of two JSON numbers; unordered when either is NaN, infinite against an integer, or not a
// number at all. 9007199254740993 is greater than 9007199254740992.0 although a double cannot tell them apart.
std::partial_ordering json_number_cmp(const nlohmann::json& a, const nlohmann::json& b) noexcept;

// Structural equality: numbers by `json_number_cmp` (1, 1.0 and 1e0 are equal), arrays item by item in order,
// objects member by member whatever their order, everything else by kind and content. Walks with an explicit
// stack, so a deeply nested document cannot exhaust the thread's stack.
bool json_values_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace tessel::param
