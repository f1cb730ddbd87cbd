#include "docs/rst_structure.hpp"

#include <cstddef>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::docs {
namespace {

constexpr std::string_view kAdornmentCharacters = "=-`:'\"~^_*+#<>.";
constexpr std::size_t kMaxTitleChars = 200;

std::string_view trim_unicode_space_end(std::string_view text) {
  // Trimming both ends and re-extending to the original start keeps leading white space in place.
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// Scalar values, not bytes: a title of multi-byte letters needs one adornment character per letter.
std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U ? 1 : 0;
  return count;
}

}  // namespace

std::optional<char> is_rst_underline(std::string_view line) {
  const std::string_view body = trim_unicode_space_end(line);
  if (body.size() < 2) return std::nullopt;
  const char first = body.front();
  if (kAdornmentCharacters.find(first) == std::string_view::npos) return std::nullopt;
  // The adornment characters are ASCII, so equal characters are equal bytes.
  for (const char c : body) {
    if (c != first) return std::nullopt;
  }
  return first;
}

std::vector<std::string> rst_headings(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> titles;
  std::size_t i = 0;
  while (i + 1 < lines.size()) {
    const std::string_view line = lines[i];
    const std::string_view title = trim_unicode_space(line);
    const bool candidate = !title.empty() && !line.starts_with(' ') && !line.starts_with('\t') &&
                           char_count(title) <= kMaxTitleChars && !is_rst_underline(line) &&
                           is_rst_underline(lines[i + 1]);
    if (candidate && char_count(trim_unicode_space_end(lines[i + 1])) >= char_count(title)) {
      titles.emplace_back(title);
      i += 2;
      continue;
    }
    ++i;
  }
  return titles;
}

}  // namespace vantrel::ingest::docs
