#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tessel::mcp::tools {

// A tool result of one text block, as the graph tools answer.
inline nlohmann::json text_result(std::string text, bool is_error) {
  return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", is_error}};
}

}  // namespace tessel::mcp::tools
