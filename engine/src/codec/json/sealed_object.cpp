/*
 * Adds a checksum member to the end of a JSON object text and later checks it, working on raw
 * bytes without parsing the JSON. Both directions must cut the text at the same byte, the end of
 * the last real member, or an unchanged document would count as Broken.
 */
#include "codec/json/sealed_object.hpp"

#include <cstdint>
#include <span>

#include "codec/crc32.hpp"

namespace tessel::codec::json {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::uint32_t text_crc(std::string_view text) {
  return crc32_update(0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

// Compact sealing of {"a":1} takes the checksum of {"a":1 and appends the comma, the member and a
// new brace after it.
std::string seal_json_object(std::string_view object, SealLayout layout) {
  std::string_view body = trim_end(object);
  if (!body.empty()) body.remove_suffix(1);  // the closing brace
  body = trim_end(body);
  // An empty object leaves just the opening brace, which must not be followed by a comma.
  const bool first = !body.empty() && body.back() == '{';
  const bool pretty = layout == SealLayout::Pretty;
  std::string sealed(body);
  sealed += first ? "" : ",";
  sealed += pretty ? "\n  \"" : "\"";
  sealed += kSealMember;
  sealed += pretty ? "\": " : "\":";
  sealed += std::to_string(text_crc(body));
  sealed += pretty ? "\n}" : "}";
  return sealed;
}

SealState json_object_seal(std::string_view text) {
  const std::string key = "\"" + std::string(kSealMember) + "\"";
  const auto at = text.rfind(key);
  if (at == std::string_view::npos) return SealState::Unsealed;
  std::string_view covered = trim_end(text.substr(0, at));
  // Drops the separator that sealing added after taking the checksum.
  if (!covered.empty() && covered.back() == ',') covered = trim_end(covered.substr(0, covered.size() - 1));
  // After the name: a colon, the decimal checksum, the closing brace, and nothing else.
  std::size_t i = at + key.size();
  while (i < text.size() && is_space(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return SealState::Broken;
  ++i;
  while (i < text.size() && is_space(text[i])) ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  // Ten digits hold the largest 32-bit value; the loop stops after an eleventh, so value cannot
  // wrap before the length is refused.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits <= 10; ++i, ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (digits == 0 || digits > 10) return SealState::Broken;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i >= text.size() || text[i] != '}') return SealState::Broken;
  if (!trim_end(text.substr(i + 1)).empty()) return SealState::Broken;
  return value == text_crc(covered) ? SealState::Intact : SealState::Broken;
}

}  // namespace tessel::codec::json
