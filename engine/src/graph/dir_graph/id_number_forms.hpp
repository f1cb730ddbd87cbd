#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "datatypes/value.hpp"

// Numeric ids form one number space: a UniqueId, an Int64 and a whole Float64 of the same value name the same
// node wherever ids are looked up.
namespace tessel::graph::dir_graph {

// The largest number a UniqueId holds.
inline constexpr std::int64_t kLastUniqueIdNumber = 0xFFFFFFFFll;

// The whole-number value of an id: a UniqueId's payload, an Int64 itself, a Float64 only when it is finite,
// has no fractional part and lies in [-2^63, 2^63); none for NaN, infinities, fractions, values outside that
// range and every other kind.
std::optional<std::int64_t> id_whole_number(const datatypes::Value& id) noexcept;

// The forms of a numeric id other than its own kind, in the order Int64, Float64, UniqueId: the Float64 only
// when the number survives the trip through a double, the UniqueId only within 0..4,294,967,295. Empty for an
// id without a whole-number value.
struct IdOtherForms {
  std::array<datatypes::Value, 2> forms;
  std::size_t count = 0;
  const datatypes::Value* begin() const noexcept { return forms.data(); }
  const datatypes::Value* end() const noexcept { return forms.data() + count; }
};
IdOtherForms id_other_forms(const datatypes::Value& id);

}  // namespace tessel::graph::dir_graph
