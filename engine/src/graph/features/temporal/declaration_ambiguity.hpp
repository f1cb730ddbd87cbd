#pragma once

#include <string_view>

#include "graph/features/temporal/valid_time_records.hpp"

namespace tessel::graph::features::temporal {

// Whether the relationship type holds more than one declaration without a source type (a graph saved before
// declarations were keyed by source type), so that which one governs a relationship is a matter of order.
bool relationship_type_ambiguous(const ValidTimeRegistry& registry, std::string_view type);

}  // namespace tessel::graph::features::temporal
