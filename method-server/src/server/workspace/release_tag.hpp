#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule::workspace {

// A git tag read as a release version: its family (the text before the first version digit), its dot-separated
// version numbers, and whether a prerelease mark (rc, alpha, beta, dev, pre) follows them.
struct ReleaseTag {
  std::string tag;
  std::string prefix;
  std::vector<std::uint64_t> components;
  bool prerelease = false;
  bool operator==(const ReleaseTag&) const = default;
};

// The release version of a tag, from the first digit run at which one reads; none when no run does.
std::optional<ReleaseTag> parse_release_tag(std::string_view tag);

}  // namespace ferrule::workspace
