/*
 * Compares JSON numbers without rounding and whole JSON values without recursion. Integers are
 * widened to 128 bits, and a double is split into whole part and fraction instead of the integer
 * being converted to double. json_values_equal hands its leaves to same_scalar, which sends
 * numbers back to json_number_cmp.
 */
#include "param/json_compare.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <utility>
#include <vector>

namespace tessel::param {
namespace {

using Int128 = __int128;

// 2^127: a double at or beyond it in magnitude lies outside every 64-bit integer and outside Int128 too.
constexpr double kTwoPow127 = 170141183460469231731687303715884105728.0;

// Expects an integer. 128 bits hold both the largest unsigned and the most negative 64-bit value,
// so the two forms compare directly.
Int128 integer_of(const nlohmann::json& j) noexcept {
  if (j.is_number_unsigned()) return static_cast<Int128>(j.get_ref<const nlohmann::json::number_unsigned_t&>());
  return static_cast<Int128>(j.get_ref<const nlohmann::json::number_integer_t&>());
}

std::partial_ordering integer_against_double(Int128 i, double d) noexcept {
  if (!std::isfinite(d)) return std::partial_ordering::unordered;
  // The range tests must precede the cast below, because converting a double that does not fit the
  // integer type is undefined.
  if (d >= kTwoPow127) return std::partial_ordering::less;
  if (d <= -kTwoPow127) return std::partial_ordering::greater;
  const double whole = std::trunc(d);
  const auto by_whole = i <=> static_cast<Int128>(whole);
  if (by_whole != 0) return by_whole;
  // With equal whole parts the fraction decides: 3 against 3.5 is less, -3 against -3.5 is
  // greater.
  const double fraction = d - whole;
  if (fraction > 0) return std::partial_ordering::less;
  if (fraction < 0) return std::partial_ordering::greater;
  return std::partial_ordering::equivalent;
}

// Kinds do not mix, so 1 differs from true. NaN is unordered and therefore unequal even to itself.
bool same_scalar(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() && b.is_number()) return json_number_cmp(a, b) == 0;
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  if (a.is_boolean() && b.is_boolean()) return a.get_ref<const bool&>() == b.get_ref<const bool&>();
  if (a.is_string() && b.is_string())
    return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
  return false;
}

}  // namespace

std::partial_ordering json_number_cmp(const nlohmann::json& a, const nlohmann::json& b) noexcept {
  if (!a.is_number() || !b.is_number()) return std::partial_ordering::unordered;
  const bool a_float = a.is_number_float();
  const bool b_float = b.is_number_float();
  if (a_float && b_float) return a.get_ref<const double&>() <=> b.get_ref<const double&>();
  if (!a_float && !b_float) return integer_of(a) <=> integer_of(b);
  if (!a_float) return integer_against_double(integer_of(a), b.get_ref<const double&>());
  const auto reversed = integer_against_double(integer_of(b), a.get_ref<const double&>());
  // Swaps less and greater because the operands were passed in reverse; unordered stays unordered.
  return 0 <=> reversed;
}

bool json_values_equal(const nlohmann::json& a, const nlohmann::json& b) {
  std::vector<std::pair<const nlohmann::json*, const nlohmann::json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->is_array() || y->is_array()) {
      if (!x->is_array() || !y->is_array() || x->size() != y->size()) return false;
      for (std::size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
      continue;
    }
    if (x->is_object() || y->is_object()) {
      // Keys are unique, so equal sizes plus every key of x being found in y mean that the key
      // sets match.
      if (!x->is_object() || !y->is_object() || x->size() != y->size()) return false;
      for (const auto& [key, value] : x->items()) {
        const auto found = y->find(key);
        if (found == y->end()) return false;
        pending.emplace_back(&value, &*found);
      }
      continue;
    }
    if (!same_scalar(*x, *y)) return false;
  }
  return true;
}

}  // namespace tessel::param
