#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/server_state.hpp"

// What a bounded preview of an oversized tool result tells the agent about the part it left out: for a Cypher
// envelope, its identity, coverage, navigation and first warnings, and where the complete values remain; for a
// failed call, where the retained error text is. Null for every other result.
namespace tessel::mcp {

inline constexpr std::size_t kGuidanceWarnings = 8;
inline constexpr std::size_t kGuidanceTextChars = 256;

// A pure function of the finished result; never fails.
nlohmann::json preview_guidance(const std::string& tool, const nlohmann::json& arguments, const nlohmann::json& result);

// The hook the method server calls after every tool call.
std::shared_ptr<ferrule::core::PreviewMetadataProvider> preview_guidance_provider();

}  // namespace tessel::mcp
