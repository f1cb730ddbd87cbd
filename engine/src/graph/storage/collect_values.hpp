#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "datatypes/value.hpp"

namespace tessel::graph::storage {

// One value per handle, in order: an absent handle gives an absent value; a present one goes to the getter,
// whose absent or Null result gives an absent value. Serves the edge-batch insertion of the graph container.
template <typename Getter>
std::vector<std::optional<datatypes::Value>> collect_values_with_getter(
    std::span<const std::optional<std::uint64_t>> handles, Getter&& getter) {
  std::vector<std::optional<datatypes::Value>> values;
  values.reserve(handles.size());
  for (const auto& handle : handles) {
    std::optional<datatypes::Value> value;
    if (handle) {
      value = getter(*handle);
      if (value && value->is_null()) value.reset();
    }
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace tessel::graph::storage
