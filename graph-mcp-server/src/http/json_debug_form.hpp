#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tessel::mcp::http {

// The diagnostic form in which configuration errors show the value they refused: Null, Bool(true),
// Number(8080.5), String("8080") with the text escaped, Array [..] and Object {"key": ..} of the same forms.
std::string json_debug_form(const nlohmann::json& value);

}  // namespace tessel::mcp::http
