#include "parsers/shared/content_skip.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "parsers/shared/text_lines.hpp"
#include "parsers/shared/text_pattern.hpp"
#include "parsers/shared/text_utils.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

constexpr std::size_t kGeneratedScanBytes = 4096;
constexpr std::size_t kGeneratedScanLines = 10;
constexpr std::size_t kMinifiedSingleLineBytes = 1024;
constexpr std::size_t kLengthSampleLines = 50;
constexpr std::size_t kLengthSampleMinimum = 5;
constexpr std::size_t kMinifiedMeanLineBytes = 501;
constexpr std::array<std::string_view, 7> kCommentStarts = {"//", "#", "*", "/*", "--", "<!--", ";"};

const TextPattern& generated_pattern() {
  static const TextPattern pattern(
      "(?i)(\\bcode\\s+generated\\b|\\bdo\\s+not\\s+edit\\b|\\bautomatically\\s+generated\\b|<\\s*auto-generated\\s*>"
      "|@generated\\b|\\bgenerated\\s+by\\s+openapi|^\\s*(?://|#|/\\*|\\*|--|<!--)\\s*Generated\\s+by\\b)",
      "generated marker regex compiles");
  return pattern;
}

bool is_generated(std::string_view text) {
  const std::string_view head = utf8_prefix_within(text, kGeneratedScanBytes);
  std::size_t non_empty = 0;
  bool generated = false;
  for_each_line(head, [&](std::string_view line) {
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) return true;
    const bool comment = std::any_of(kCommentStarts.begin(), kCommentStarts.end(),
                                     [&](std::string_view start) { return trimmed.starts_with(start); });
    if (comment && generated_pattern().find(line)) {
      generated = true;
      return false;
    }
    return ++non_empty < kGeneratedScanLines;
  });
  return generated;
}

// Mean length of the first non-empty lines ("\n"-separated; a "\r" counts as part of its line).
bool has_long_lines(std::string_view text) {
  std::size_t lines = 0;
  std::size_t total = 0;
  std::size_t start = 0;
  while (start <= text.size() && lines < kLengthSampleLines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      ++lines;
      total += end - start;
    }
    start = end + 1;
  }
  if (lines < kLengthSampleMinimum) return false;
  return total / lines >= kMinifiedMeanLineBytes;
}

}  // namespace

std::optional<std::string_view> content_skip_reason(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (is_generated(text)) return "generated";
  if (text.size() >= kMinifiedSingleLineBytes && text.find('\n') == std::string_view::npos) return "minified";
  if (has_long_lines(text)) return "minified";
  return std::nullopt;
}

}  // namespace vantrel::ingest
