/*
 * Reduces a numeric id to one signed 64-bit whole number, then rebuilds from that number the equal
 * values of the other numeric kinds, so that a caller can probe the forms an id may be stored
 * under.
 */
#include "graph/dir_graph/id_number_forms.hpp"

#include <cmath>

namespace tessel::graph::dir_graph {

using datatypes::Value;
using datatypes::ValueKind;

namespace {
constexpr double kIdNumberEnd = 9223372036854775808.0;  // 2^63
}  // namespace

std::optional<std::int64_t> id_whole_number(const Value& id) noexcept {
  switch (id.kind()) {
    case ValueKind::UniqueId: return id.as_unique_id();
    case ValueKind::Int64: return id.as_int64();
    case ValueKind::Float64: {
      const double f = id.as_float64();
      // NaN fails every comparison, so it falls out with the infinities and the values out of range.
      if (!(f >= -kIdNumberEnd && f < kIdNumberEnd) || std::trunc(f) != f) return std::nullopt;
      return static_cast<std::int64_t>(f);
    }
    default: return std::nullopt;
  }
}

IdOtherForms id_other_forms(const Value& id) {
  IdOtherForms out;
  const auto whole = id_whole_number(id);
  if (!whole) return out;
  const std::int64_t w = *whole;
  const auto add = [&](Value form) {
    if (form.kind() != id.kind()) out.forms[out.count++] = form;
  };
  add(Value::int64(w));
  const double d = static_cast<double>(w);
  // 2^63 - 1 becomes 2^63 as a double, which cannot be cast back, so the bound is tested before
  // the cast. 2^53 + 1 becomes 2^53, fails the comparison and gets no Float64 form.
  if (d < kIdNumberEnd && static_cast<std::int64_t>(d) == w) add(Value::float64(d));
  if (w >= 0 && w <= kLastUniqueIdNumber) add(Value::unique_id(static_cast<std::uint32_t>(w)));
  return out;
}

}  // namespace tessel::graph::dir_graph
