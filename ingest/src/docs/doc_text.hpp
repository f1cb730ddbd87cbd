#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace re2 {
class RE2;
}  // namespace re2

namespace vantrel::ingest::docs {

// Calls visit(line) for every markdown line outside fenced blocks. Lines end at '\n' (a '\r' before it is not
// part of the line). A line that starts, after leading Unicode white space, with three backticks or three tildes
// toggles the one fenced state (either marker closes a block opened by the other); it and every line inside a
// block are not visited, so an unclosed fence hides the rest of the text.
template <typename Visit>
void for_each_unfenced_line(std::string_view text, Visit&& visit);

bool is_fence_line(std::string_view line);

// Calls visit(groups) for every match of the pattern in `text`, left to right, not overlapping; groups[0] is the
// whole match, groups[i] the i-th group (empty data when the group took no part). The patterns never match the
// empty text.
template <typename Visit>
void for_each_match(const re2::RE2& pattern, std::string_view text, Visit&& visit);

// The explicit target of a reference written as a title followed by the target in angle brackets: the text
// between the last '<' and the last '>' when the '<' stands before the '>'; otherwise the target unchanged.
std::string_view explicit_reference_target(std::string_view target);

// The text after the last '/' of a path, the whole path without one.
std::string_view last_path_segment(std::string_view path);

// Implementation of the templates: RE2 stays out of this header.
std::size_t pattern_group_count(const re2::RE2& pattern);
bool find_match(const re2::RE2& pattern, std::string_view text, std::size_t from, std::span<std::string_view> groups);

template <typename Visit>
void for_each_unfenced_line(std::string_view text, Visit&& visit) {
  bool fenced = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_feed = end != std::string_view::npos;
    if (!has_feed) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (has_feed && line.ends_with('\r')) line.remove_suffix(1);
    if (is_fence_line(line)) {
      fenced = !fenced;
    } else if (!fenced) {
      visit(line);
    }
    if (!has_feed) break;
    start = end + 1;
  }
}

template <typename Visit>
void for_each_match(const re2::RE2& pattern, std::string_view text, Visit&& visit) {
  constexpr std::size_t kMaxGroups = 4;
  std::string_view groups[kMaxGroups];
  const std::size_t count = pattern_group_count(pattern) + 1;
  const std::span<std::string_view> used(groups, count < kMaxGroups ? count : kMaxGroups);
  std::size_t from = 0;
  while (from < text.size() && find_match(pattern, text, from, used)) {
    visit(std::span<const std::string_view>(used));
    from = static_cast<std::size_t>(used[0].data() - text.data()) + used[0].size();
  }
}

}  // namespace vantrel::ingest::docs
