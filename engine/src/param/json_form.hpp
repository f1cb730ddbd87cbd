#pragma once

#include <nlohmann/json_fwd.hpp>

#include "datatypes/value.hpp"

namespace tessel::param {

// The plain JSON form of a value (no tags are written): temporal values as their texts, points as
// {"latitude", "longitude"}, durations as objects, graph elements as objects, NaN and infinities as null.
nlohmann::json value_to_tagged_json(const datatypes::Value& value);
// A finite double as a JSON number that reads back as the same double (integral values keep ".0"); null
// for NaN and the infinities.
nlohmann::json float_to_tagged_json(double value);
nlohmann::json node_to_json(const datatypes::NodeValue& node);
nlohmann::json relationship_to_json(const datatypes::RelValue& rel);

}  // namespace tessel::param
