#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "server/core/budget_preview.hpp"
#include "server/core/typed_tool.hpp"

namespace tessel::mcp::tools {

// A tool result of one text block, as the graph tools answer.
inline nlohmann::json text_result(std::string text, bool is_error) {
  return ferrule::core::text_tool_result(std::move(text), is_error);
}

// A tool result of one text block that reports no error.
inline nlohmann::json text_answer(std::string text) { return text_result(std::move(text), false); }

// A typed tool's answer that reports an error.
inline ferrule::core::ToolOutcome failed_outcome(std::string text) { return {std::move(text), true}; }

}  // namespace tessel::mcp::tools
