#include "server/compact/element_store.hpp"

#include <algorithm>

namespace ferrule::compact {

std::uint64_t allocate_element_number(nlohmann::json& store) {
  const auto counter = store.find("_n");
  const bool counted = counter != store.end() && counter->is_number_integer() &&
                       (counter->is_number_unsigned() || counter->get<std::int64_t>() >= 0);
  const std::uint64_t n = counted ? counter->get<std::uint64_t>() + 1 : 1;
  store["_n"] = n;
  return n;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string join_lines(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    if (i != from) text += '\n';
    text.append(lines[i]);
  }
  return text;
}

std::uint64_t line_count(std::string_view text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace ferrule::compact
