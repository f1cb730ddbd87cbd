#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class FilteredRE2;
class RE2;
}

namespace ferrule::sources {

// One line a search reports: a match, or context around one.
struct FoundLine {
  std::uint64_t number = 0;  // from 1
  std::string_view text;     // without its "\n"; a "\r" before it stays
  bool is_match = false;
};

// A compiled line pattern. Patterns are RE2, so a search is linear in the text whatever an agent sends.
class LineSearch {
 public:
  // The error is RE2's own text.
  static std::expected<LineSearch, std::string> compile(const std::string& pattern, bool case_insensitive);

  // Appends the matching lines of `text`, at most `max_matches` of them, and up to `context` lines before and
  // after each, in line order and each line once; stops right after the last match allowed. Returns the number
  // of matches appended.
  std::uint64_t search(std::string_view text, std::uint64_t context, std::uint64_t max_matches,
                       std::vector<FoundLine>& out) const;

  // False only when `text` cannot hold a match: it lacks the literal pieces every match must contain. Cheaper
  // than a search of a text without matches; `scratch` is reused between calls.
  bool may_match(std::string_view text, std::string& scratch) const;

 private:
  // The start of the first line at or after `from` (a line start) that holds a match, or npos.
  std::size_t next_matching_line(std::string_view text, std::size_t from) const;

  std::shared_ptr<const re2::RE2> line_regex_;
  // The same pattern over the whole text in multi-line mode: one scan finds candidate lines that the line pattern
  // then confirms, which spares the per-line call on lines that cannot match. Absent for patterns whose meaning
  // differs between a line and a whole text (\A, \z, inline flags).
  std::shared_ptr<const re2::RE2> text_regex_;
  // The literal pieces of the pattern (lower-case ASCII) and the formula over them that every match satisfies.
  // Absent for a plain literal (the pattern engine finds those fast already), for case-insensitive searches and
  // inline flags (case folding reaches letters beyond ASCII), and for pieces beyond ASCII.
  std::shared_ptr<const re2::FilteredRE2> required_pieces_;
  std::vector<std::string> pieces_;
};

}  // namespace ferrule::sources
