#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "graph/engine/value_codec_set.hpp"

// The value codecs a workspace manifest declares under `extensions.value_codecs`.
namespace tessel::mcp {

// One entry of the list, at 0-based `index`; the error names the index and the key at fault.
std::expected<graph::engine::NamedValueCodec, std::string> parse_value_codec(std::size_t index, const nlohmann::json& entry);

// The whole list, stopping at the first bad entry ("extensions.value_codecs parse failed: ..."); none when the
// key is absent or the list is empty.
std::expected<std::shared_ptr<const graph::engine::ValueCodecSet>, std::string> read_value_codecs(
    const std::optional<nlohmann::json>& value_codecs);

}  // namespace tessel::mcp
