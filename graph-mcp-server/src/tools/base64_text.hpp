#pragma once

#include <string>
#include <string_view>

namespace tessel::mcp::tools {

// Standard Base64 (alphabet A-Z, a-z, 0-9, '+', '/') with trailing '=' padding, as MCP image content carries it.
std::string base64_encode(std::string_view bytes);

}  // namespace tessel::mcp::tools
