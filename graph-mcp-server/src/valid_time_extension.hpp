#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessel::mcp {

// The manifest's `extensions.valid_time` block: a mapping whose only key, `default`, names the instant undated
// statements read ("today", "all" or a YYYY-MM-DD day, as `--valid-time-default` takes it). Gives that default
// as the option parser writes it, nothing when the block or its key is absent, or the refusal naming the key.
std::expected<std::optional<std::string>, std::string> read_valid_time_extension(const nlohmann::json& extensions);

}  // namespace tessel::mcp
