#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/tool_router.hpp"

// Image files handed to the agent as MCP image content, resolved only inside the server's source roots and
// bounded per image, per call and in count.
namespace tessel::mcp::tools {

struct FetchImagesCaps {
  std::uint64_t max_items = 4;
  std::uint64_t max_bytes_per_image = 4194304;
  std::uint64_t max_total_bytes = 12582912;
};

// The caps of the manifest's `extensions.fetch_images` block (none: the defaults); an error ends the start-up.
std::expected<FetchImagesCaps, std::string> parse_fetch_images_caps(const std::optional<nlohmann::json>& block);

// One call: image blocks of the delivered items then a summary text, or one text with the error flag on when
// the arguments are wrong or nothing was delivered. Only regular files inside `roots` are read.
nlohmann::json fetch_images_call(const FetchImagesCaps& caps, const std::vector<std::string>& roots,
                                 const std::optional<nlohmann::json>& arguments);

// The route: its input schema, the description stating `caps`, and the handler.
ferrule::core::ToolRoute fetch_images_route(FetchImagesCaps caps);

}  // namespace tessel::mcp::tools
