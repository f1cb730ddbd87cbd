/*
 * Both public functions share one template and supply only how a value is appended.
 */
#include "builder/call_edges/joined_values.hpp"

#include <algorithm>

namespace vantrel::ingest::call_edges {
namespace {

template <typename T, typename Append>
std::string join_distinct(std::vector<T>& values, Append append) {
  // `std::unique` drops only adjacent repeats, so the sort comes first: {30,12,30} becomes
  // {12,30}.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Tests the index, not the text, so a leading empty value keeps its comma: {"", "a"} gives
    // ",a".
    if (i != 0) text += ',';
    append(text, values[i]);
  }
  return text;
}

}  // namespace

std::string join_distinct_lines(std::vector<std::uint32_t>& lines) {
  return join_distinct(lines, [](std::string& text, std::uint32_t line) { text += std::to_string(line); });
}

std::string join_distinct_texts(std::vector<std::string_view>& texts) {
  return join_distinct(texts, [](std::string& text, std::string_view value) { text += value; });
}

}  // namespace vantrel::ingest::call_edges
