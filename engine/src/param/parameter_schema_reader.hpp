#pragma once

#include <expected>
#include <string>

#include "param/parameter_schema.hpp"

namespace tessel::param {

// Reads one JSON Schema object of a parameter declaration at `path`, refusing everything outside the supported
// subset. The checks run in a fixed order and the first failure is the result, so a faulty schema always gets
// the same message. Nested schemas are read at "{path}.properties.{name}" and "{path}.items".
std::expected<ParameterSchema, std::string> check_parameter_schema(const nlohmann::json& value,
                                                                   const std::string& path);

}  // namespace tessel::param
