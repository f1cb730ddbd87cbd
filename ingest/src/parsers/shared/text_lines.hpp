#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace vantrel::ingest {

// Calls `visit(line)` for every line of `text`: lines end at "\n" or "\r\n", which are not part of the line;
// a final line break does not open another, empty, line. `visit` returns void, or bool where false stops.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    if constexpr (std::is_same_v<decltype(visit(line)), bool>) {
      if (!visit(line)) return;
    } else {
      visit(line);
    }
    start = next;
  }
}

}  // namespace vantrel::ingest
