#include "docs/plain_front_matter.hpp"

#include <algorithm>

#include "docs/yaml_scalars.hpp"
#include "text/utf8.hpp"

namespace vantrel::ingest::docs {
namespace {

using tessel::datatypes::Value;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The characters a plain scalar may not open with: each starts some other YAML construct.
bool is_indicator(char c) { return std::string_view("-?:,[]{}#&*!|>'\"%@`").find(c) != std::string_view::npos; }

std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Only printable ASCII and well-formed UTF-8 of ordinary characters: no control character, no tab, no carriage
// return, none of the characters some readers take for line breaks or a byte-order mark. Line feeds separate
// the lines and are checked by the caller's split.
bool plain_characters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t length = tessel::text::utf8_sequence_length(text, i);
    if (length == 0) return false;
    char32_t point = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const bool special = point < 0xA0 || point == 0x2028 || point == 0x2029 || point == 0xFEFF ||
                         (point >= 0xFFF0 && point <= 0xFFFF);
    if (special) return false;
    i += length;
  }
  return true;
}

bool plain_key(std::string_view key) {
  if (key.empty() || !(is_ascii_letter(key[0]) || key[0] == '_')) return false;
  if (key == "null" || key == "Null" || key == "NULL") return false;  // a null key is no text
  return std::ranges::all_of(key, [](char c) { return is_ascii_letter(c) || is_digit(c) || c == '_' || c == '-' || c == '.'; });
}

// A quoted scalar without escapes: "..." holding no '"' or '\', or '...' holding no '\''.
std::optional<Value> quoted(std::string_view text) {
  if (text.size() < 2 || text.front() != text.back()) return std::nullopt;
  const std::string_view inner = text.substr(1, text.size() - 2);
  if (text.front() == '"' && inner.find_first_of("\"\\") == std::string_view::npos) return Value::string(std::string(inner));
  if (text.front() == '\'' && inner.find('\'') == std::string_view::npos) return Value::string(std::string(inner));
  return std::nullopt;
}

// A plain scalar of a block mapping's value: opening with no indicator (a '-' only before a digit), and holding
// no ": " or " #" (a mapping or a comment) nor ending in ':'.
bool plain_value(std::string_view text) {
  if (text.empty()) return true;
  if (is_indicator(text[0]) && !(text[0] == '-' && text.size() > 1 && is_digit(text[1]))) return false;
  return text.find(": ") == std::string_view::npos && text.find(" #") == std::string_view::npos && !text.ends_with(':');
}

// An item of a one-line list: a quoted scalar, or a plain one of letters, digits and harmless punctuation.
std::optional<Value> list_item(std::string_view item) {
  if (item.empty()) return std::nullopt;
  if (item[0] == '"' || item[0] == '\'') return quoted(item);
  if (is_indicator(item[0]) && !(item[0] == '-' && item.size() > 1 && is_digit(item[1]))) return std::nullopt;
  if (item.find_first_of(":#,[]{}'\"") != std::string_view::npos) return std::nullopt;
  return plain_scalar(item, DateScalars::Dates);
}

std::optional<Value> flow_list(std::string_view text, std::size_t& values) {
  const std::string_view inner = trim_blanks(text.substr(1, text.size() - 2));
  if (inner.find_first_of("[]{}") != std::string_view::npos) return std::nullopt;
  Value::List items;
  if (inner.empty()) return Value::list(std::move(items));
  for (std::size_t start = 0;;) {
    const std::size_t comma = inner.find(',', start);
    const std::string_view piece = inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    auto item = list_item(trim_blanks(piece));
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
    if (++values > kMaxYamlValues) return std::nullopt;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return Value::list(std::move(items));
}

std::optional<Value> line_value(std::string_view text, std::size_t& values) {
  if (text.empty()) return Value::null();
  if (text[0] == '"' || text[0] == '\'') return quoted(text);
  if (text[0] == '[') {
    if (!text.ends_with(']')) return std::nullopt;
    return flow_list(text, values);
  }
  if (!plain_value(text)) return std::nullopt;
  return plain_scalar(text, DateScalars::Dates);
}

}  // namespace

std::optional<std::vector<std::pair<std::string, Value>>> read_plain_front_matter(std::string_view yaml) {
  if (!plain_characters(yaml)) return std::nullopt;
  std::vector<std::pair<std::string, Value>> entries;
  std::size_t values = 0;
  for (std::size_t start = 0; start <= yaml.size();) {
    std::size_t end = yaml.find('\n', start);
    if (end == std::string_view::npos) end = yaml.size();
    const std::string_view line = yaml.substr(start, end - start);
    start = end + 1;
    if (trim_blanks(line).empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !plain_key(line.substr(0, colon))) return std::nullopt;
    if (colon + 1 < line.size() && line[colon + 1] != ' ') return std::nullopt;
    auto value = line_value(trim_blanks(line.substr(colon + 1)), values);
    if (!value || ++values > kMaxYamlValues) return std::nullopt;
    entries.emplace_back(std::string(line.substr(0, colon)), std::move(*value));
  }
  // Ascending by key, the last of repeated keys kept: a stable sort leaves repeats in document order.
  std::ranges::stable_sort(entries, {}, &std::pair<std::string, Value>::first);
  std::vector<std::pair<std::string, Value>> out;
  out.reserve(entries.size());
  for (auto& entry : entries) {
    if (!out.empty() && out.back().first == entry.first) {
      out.back().second = std::move(entry.second);
    } else {
      out.push_back(std::move(entry));
    }
  }
  return out;
}

}  // namespace vantrel::ingest::docs
