#pragma once

#include <optional>
#include <string_view>

#include "datatypes/value.hpp"

// Property access on temporal values and durations (d.year, t.offset, dur.monthsOfYear). Names match exactly;
// a name the value's kind does not have reads as Null.
namespace tessel::graph::languages::cypher::executor::expression {

// The component, Null for a temporal kind without it, or none when the value is not temporal (the caller
// goes on with its other rules).
std::optional<datatypes::Value> temporal_component(const datatypes::Value& value, std::string_view name);

// year, month or day of a "%Y-%m-%d" or "%Y-%m-%dT%H:%M:%S" text; none for any other text or name.
std::optional<datatypes::Value> string_date_component(std::string_view text, std::string_view name);

}  // namespace tessel::graph::languages::cypher::executor::expression
