#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tessel::mcp::tools {

inline constexpr const char* kReadCodeSourceTip =
    "Tip: `read_code_source(qualified_name=\u2026)` pulls a matched symbol's source body.";

// Points an agent whose `cypher_query` result names qualified names at `read_code_source`: when `text` holds
// "qualified_name", the tip follows it after a blank line; otherwise `text` is left as it is.
void apply_read_code_source_tip(std::string& text);

// The tip taken out of a tool result's text again, where it stands.
void remove_read_code_source_tip(nlohmann::json& result);

}  // namespace tessel::mcp::tools
