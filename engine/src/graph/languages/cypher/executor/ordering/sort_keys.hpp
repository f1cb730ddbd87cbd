#pragma once

#include <compare>
#include <span>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The one comparator behind every ordering of rows: sort-key values compared position by position under
// their items' direction and null placement.
namespace tessel::graph::languages::cypher::executor::ordering {

struct SortKeySpec {
  bool ascending = true;
  // Nulls after every other value. By default nulls come last ascending and first descending.
  bool nulls_last = true;
};

SortKeySpec sort_key_spec(const OrderItem& item) noexcept;
std::vector<SortKeySpec> sort_key_specs(const std::vector<OrderItem>& items);

// The order of `left` relative to `right`; a key list shorter than the specs reads as padded with Null.
// Nulls are placed by `nulls_last` whatever the direction; Int64, Float64 (NaN last), String (bytes) and
// Timestamp pairs are compared directly, every other pair by the Cypher order of values.
std::weak_ordering compare_sort_keys(std::span<const datatypes::Value> left, std::span<const datatypes::Value> right,
                                     std::span<const SortKeySpec> specs) noexcept;

}  // namespace tessel::graph::languages::cypher::executor::ordering
