/*
 * Turns ORDER BY items into direction and null placement rules, then compares two rows' key lists
 * under them. The first position that differs decides; rows equal at every position come out
 * equivalent, leaving the tie to the caller.
 */
#include "graph/languages/cypher/executor/ordering/sort_keys.hpp"

#include "datatypes/cypher_compare.hpp"

namespace tessel::graph::languages::cypher::executor::ordering {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// Expects two non-null values, and compares ascending whatever the item says, since the caller
// applies direction. Mixed kinds, such as an Int64 against a Float64, go to the general Cypher
// order.
std::weak_ordering compare_present(const Value& a, const Value& b) noexcept {
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case ValueKind::Int64: return a.as_int64() <=> b.as_int64();
      case ValueKind::Float64: return datatypes::float_total_cmp(a.as_float64(), b.as_float64());
      case ValueKind::String: {
        const int c = a.as_string().compare(b.as_string());
        return c < 0 ? std::weak_ordering::less : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
      }
      case ValueKind::Timestamp: {
        const auto& x = a.as_timestamp();
        const auto& y = b.as_timestamp();
        // Date, seconds and fraction are compared from the coarsest to the finest, so a later part
        // counts only when the earlier ones are equal.
        if (auto c = x.date <=> y.date; c != 0) return c;
        if (auto c = x.secs <=> y.secs; c != 0) return c;
        return x.frac <=> y.frac;
      }
      default: break;
    }
  }
  return datatypes::cypher_order_cmp(a, b);
}

}  // namespace

SortKeySpec sort_key_spec(const OrderItem& item) noexcept {
  SortKeySpec spec;
  spec.ascending = item.ascending;
  // An explicit NULLS choice wins. Without one, a descending item gives false, so nulls come
  // first.
  spec.nulls_last = item.nulls ? *item.nulls == NullsOrder::Last : item.ascending;
  return spec;
}

std::vector<SortKeySpec> sort_key_specs(const std::vector<OrderItem>& items) {
  std::vector<SortKeySpec> specs;
  specs.reserve(items.size());
  for (const OrderItem& item : items) specs.push_back(sort_key_spec(item));
  return specs;
}

std::weak_ordering compare_sort_keys(std::span<const Value> left, std::span<const Value> right,
                                     std::span<const SortKeySpec> specs) noexcept {
  static const Value kNull;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const Value& a = i < left.size() ? left[i] : kNull;
    const Value& b = i < right.size() ? right[i] : kNull;
    const bool a_null = a.is_null();
    const bool b_null = b.is_null();
    if (a_null && b_null) continue;
    // Returns without looking at the direction, which nulls_last already accounts for; reversing
    // here would undo an explicit choice.
    if (a_null) return specs[i].nulls_last ? std::weak_ordering::greater : std::weak_ordering::less;
    if (b_null) return specs[i].nulls_last ? std::weak_ordering::less : std::weak_ordering::greater;
    const std::weak_ordering c = compare_present(a, b);
    // Comparing 0 with the result swaps less and greater, which gives the descending order.
    if (c != 0) return specs[i].ascending ? c : 0 <=> c;
  }
  return std::weak_ordering::equivalent;
}

}  // namespace tessel::graph::languages::cypher::executor::ordering
