#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"

namespace tessel::graph::storage {

// One value per handle, in order, into `values` (emptied first; its capacity is kept, so a caller that
// reuses one list per row allocates nothing once it has grown): an absent handle gives an absent value; a
// present one goes to the getter, whose absent or Null result gives an absent value. Serves the edge-batch
// insertion of the graph container.
template <typename Getter>
void collect_values_into(std::span<const std::optional<std::uint64_t>> handles, Getter&& getter,
                         std::vector<std::optional<datatypes::Value>>& values) {
  values.clear();
  values.reserve(handles.size());
  for (const auto& handle : handles) {
    std::optional<datatypes::Value> value;
    if (handle) {
      value = getter(*handle);
      if (value && value->is_null()) value.reset();
    }
    values.push_back(std::move(value));
  }
}

// The same into a new list.
template <typename Getter>
std::vector<std::optional<datatypes::Value>> collect_values_with_getter(
    std::span<const std::optional<std::uint64_t>> handles, Getter&& getter) {
  std::vector<std::optional<datatypes::Value>> values;
  collect_values_into(handles, std::forward<Getter>(getter), values);
  return values;
}

}  // namespace tessel::graph::storage
