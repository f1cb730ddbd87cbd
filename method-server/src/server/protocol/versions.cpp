/*
 * Decides whether a protocol version is one the server knows and whether it is at least the
 * latest, by comparing the version texts as they are.
 */
#include "server/protocol/versions.hpp"

#include <algorithm>

namespace ferrule::protocol {

// Exact match against the list: a shortened version or one with extra spaces is not found.
bool is_supported_version(std::string_view version) {
  return std::find(kSupportedVersions.begin(), kSupportedVersions.end(), version) != kSupportedVersions.end();
}

// Year-first dates of fixed width sort by byte order as they do by time, so "2025-11-25" is below
// the latest version. A missing version is not current. The list of supported versions is not
// consulted, so a text such as "draft", which sorts after the digits, counts as current here.
bool is_current_version(const std::optional<std::string>& version) {
  return version && std::string_view(*version).compare(kLatestVersion) >= 0;
}

}  // namespace ferrule::protocol
