/*
 * Counts newline bytes and adds any unfinished last line: "a\nb" gives 1 + 1 = 2, "a\n" gives 1.
 */
#include "parsers/shared/line_count.hpp"

#include <algorithm>

namespace vantrel::ingest {

std::uint32_t line_count(std::string_view text) {
  const auto newlines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
  return newlines + (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

}  // namespace vantrel::ingest
