/*
 * Small text helpers for splitting, joining, trimming and collecting without repeats; split pieces
 * are views, so the split text must outlive them.
 */
#include "builder/shared/text_pieces.hpp"

#include <algorithm>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

std::vector<std::string_view> split_all(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    // The separator must not be empty, or `start` would never advance.
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  // The rest is added even when empty, so "a/" split at "/" gives "a" and "".
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string join(std::span<const std::string_view> pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) out += separator;
    out += pieces[i];
  }
  return out;
}

void add_unique(std::vector<std::string>& list, std::string text) {
  // The comparison is exact, and first-seen order is kept.
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

std::string_view trim(std::string_view text) { return trim_unicode_space(text); }

}  // namespace vantrel::ingest
