#pragma once

#include <cstdint>

#include "datatypes/value.hpp"

namespace tessel::graph::io {

// The memory a decoded value is taken to occupy, for measuring work against the load ceiling: 32 bytes for
// the value itself plus what its text, elements, entries, labels and relationship types hold (a key counts
// its name's bytes). Saturates at the largest 64-bit value instead of wrapping.
std::uint64_t estimate_value_bytes(const datatypes::Value& value);

// a + b, or the largest 64-bit value when the sum does not fit.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace tessel::graph::io
