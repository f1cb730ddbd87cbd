/*
 * Backs the line and match templates of the header with a fence test and a single RE2 search, and
 * cuts targets and last segments out of references. The results are views into the caller's text,
 * which must outlive them.
 */
#include "docs/doc_text.hpp"

#include <re2/re2.h>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::docs {

bool is_fence_line(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t space = unicode_space_length(line, at);
    if (space == 0) break;
    at += space;
  }
  const std::string_view rest = line.substr(at);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

std::string_view explicit_reference_target(std::string_view target) {
  const std::size_t open = target.rfind('<');
  const std::size_t close = target.rfind('>');
  // For "Title <a.b>" the brackets are at 6 and 10, so three characters from index 7 are returned.
  if (open == std::string_view::npos || close == std::string_view::npos || open >= close) return target;
  return target.substr(open + 1, close - open - 1);
}

std::string_view last_path_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::size_t pattern_group_count(const re2::RE2& pattern) {
  return static_cast<std::size_t>(pattern.NumberOfCapturingGroups());
}

bool find_match(const re2::RE2& pattern, std::string_view text, std::size_t from, std::span<std::string_view> groups) {
  re2::StringPiece pieces[4];
  const int count = static_cast<int>(groups.size());
  // The whole text is passed with an offset, not a cut substring, so `^` and `\b` still take
  // account of what precedes `from`. `groups` may hold at most the four entries of `pieces`.
  if (!pattern.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), re2::RE2::UNANCHORED, pieces,
                     count)) {
    return false;
  }
  for (int i = 0; i < count; ++i)
    groups[static_cast<std::size_t>(i)] = std::string_view(pieces[i].data(), pieces[i].size());
  return true;
}

}  // namespace vantrel::ingest::docs
