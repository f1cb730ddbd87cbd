#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ferrule::protocol {

inline constexpr std::array<std::string_view, 5> kSupportedVersions = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                                       "2025-11-25", "2026-07-28"};
// Every version-dependent rule of the server draws its line here.
inline constexpr std::string_view kLatestVersion = "2026-07-28";
// The reserved `_meta` keys that carry a request's own protocol version and client capabilities.
inline constexpr std::string_view kMetaProtocolVersion = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kMetaClientCapabilities = "io.modelcontextprotocol/clientCapabilities";

bool is_supported_version(std::string_view version);
// At or above the latest version; byte order, a shorter text lower on a common prefix.
bool is_current_version(const std::optional<std::string>& version);

}  // namespace ferrule::protocol
