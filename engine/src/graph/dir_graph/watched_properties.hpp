#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"

namespace tessel::graph::dir_graph {

// The property list a change event carries for one side of a change; absent reads as empty.
using EventProperties = std::optional<std::vector<std::pair<std::string, datatypes::Value>>>;

// Whether a change event concerns any of the watched properties: true when nothing is watched, or when a
// watched name is present on one side only or with values that differ (NaN equals NaN). Each name is looked
// up as its first entry on each side; which side is the old one does not matter.
bool cdc_watched_properties_changed(std::span<const std::string> watched, EventProperties old_properties,
                                    EventProperties new_properties);

}  // namespace tessel::graph::dir_graph
