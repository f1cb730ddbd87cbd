#include "parsers/java/java_code_marks.hpp"

#include <array>

namespace vantrel::ingest::java {
namespace {

// The bytes that open a mark; "-" only where ">" follows it.
constexpr std::array<bool, 256> kMarkBytes = [] {
  std::array<bool, 256> marks{};
  for (const unsigned char byte : {'(', '{', '?', '-'}) marks[byte] = true;
  return marks;
}();

}  // namespace

std::uint32_t first_java_code_mark(std::string_view text, std::uint32_t from) {
  const auto size = static_cast<std::uint32_t>(text.size());
  for (std::uint32_t at = from; at < size; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (!kMarkBytes[byte]) continue;
    if (byte != '-' || (at + 1 < size && text[at + 1] == '>')) return at;
  }
  return size;
}

}  // namespace vantrel::ingest::java
