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

std::uint32_t JavaCodeMarks::first_mark_from(std::uint32_t from) const {
  const auto size = static_cast<std::uint32_t>(text_.size());
  for (std::uint32_t at = from; at < size; ++at) {
    const auto byte = static_cast<unsigned char>(text_[at]);
    if (!kMarkBytes[byte]) continue;
    if (byte != '-' || (at + 1 < size && text_[at + 1] == '>')) return at;
  }
  return size;
}

bool JavaCodeMarks::any_within(std::uint32_t start, std::uint32_t end) {
  // Ranges asked in pre-order start where the last one started or later; a range that starts before the
  // searched part (or one asked out of order) is searched afresh.
  if (!searched_ || start < searched_from_ || next_mark_ < start) {
    searched_from_ = start;
    next_mark_ = first_mark_from(start);
    searched_ = true;
  }
  return next_mark_ < end;
}

}  // namespace vantrel::ingest::java
