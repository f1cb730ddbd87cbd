/*
 * Reads a git tag as a release version by trying each run of digits in turn until one parses to
 * the end of the tag. What stands before that run becomes the prefix.
 */
#include "server/workspace/release_tag.hpp"

#include <array>
#include <charconv>

namespace ferrule::workspace {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<ReleaseTag> read_from(std::string_view tag, std::size_t start) {
  ReleaseTag parsed;
  std::size_t at = start;
  while (true) {
    std::size_t end = at;
    while (end < tag.size() && is_digit(tag[end])) ++end;
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(tag.data() + at, tag.data() + end, value);
    // A number too large for 64 bits ends this attempt instead of wrapping.
    if (error != std::errc{} || stop != tag.data() + end) return std::nullopt;
    parsed.components.push_back(value);
    at = end;
    // A dot continues the version only when a digit follows. In "v1.2.0-rc1" the numbers are 1, 2
    // and 0, and "-rc1" is left as the suffix.
    if (at + 1 < tag.size() && tag[at] == '.' && is_digit(tag[at + 1])) {
      ++at;
      continue;
    }
    break;
  }
  std::string_view suffix = tag.substr(at);
  if (!suffix.empty()) {
    if (suffix.front() == '-' || suffix.front() == '.' || suffix.front() == '_') suffix.remove_prefix(1);
    std::string lowered(suffix);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lowered.size() < 2) return std::nullopt;
    static constexpr std::array<std::string_view, 5> kMarks = {"rc", "alpha", "beta", "dev", "pre"};
    bool marked = false;
    // Only the beginning has to match, so "rc1" and "preview" both count as prereleases.
    for (const auto mark : kMarks) marked = marked || lowered.starts_with(mark);
    if (!marked) return std::nullopt;
    parsed.prerelease = true;
  }
  parsed.tag = std::string(tag);
  parsed.prefix = std::string(tag.substr(0, start));
  return parsed;
}

}  // namespace

std::optional<ReleaseTag> parse_release_tag(std::string_view tag) {
  for (std::size_t i = 0; i < tag.size(); ++i) {
    // Starts only at the first digit of a run. In "py3-v1.2" the 3 fails on the suffix "-v1.2",
    // then the 1 succeeds with prefix "py3-v" and numbers 1 and 2.
    if (!is_digit(tag[i]) || (i > 0 && is_digit(tag[i - 1]))) continue;
    if (auto parsed = read_from(tag, i)) return parsed;
  }
  return std::nullopt;
}

}  // namespace ferrule::workspace
