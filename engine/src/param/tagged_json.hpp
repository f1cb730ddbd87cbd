#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>
#include <variant>

#include "datatypes/value.hpp"

namespace tessel::param {

// A one-entry JSON object whose key is a tag word ("$date", "$datetime", "$zdatetime", "$localtime",
// "$time", "$duration", "$point", "$float") carries a typed value.
struct NotTagged {};
struct InvalidTaggedPayload {};
using TaggedOutcome = std::variant<NotTagged, datatypes::Value, InvalidTaggedPayload>;

TaggedOutcome value_from_tagged_object(const nlohmann::json& object);

// The payload of "$duration": months, days (32-bit), seconds (64-bit) and nanoseconds (0..999,999,999),
// integers only; none for any other key or value.
std::optional<datatypes::Value> duration_from_json_object(const nlohmann::json& payload);

// The payload readers behind the tags.
std::optional<datatypes::Value> param_date_value(std::string_view text);
std::optional<datatypes::Value> param_zoned_datetime_value(std::string_view text);
std::optional<datatypes::Value> local_datetime_at_offset(std::string_view text);
std::optional<double> param_point_coordinate(const nlohmann::json& payload, std::string_view key);

}  // namespace tessel::param
