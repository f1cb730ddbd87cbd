#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel::ingest {

// A regular expression over UTF-8 text with Unicode-aware classes, word boundaries and case folding, compiled
// once and then shared read-only by any number of threads. Matching runs under match and depth limits, so a
// pathological text cannot make it run away; a search that hits a limit counts as no match.
class TextPattern {
 public:
  // Compiles `pattern`; a pattern that does not compile is a fault of the program, reported as an exception
  // whose text begins "internal error:" and ends with `what` (e.g. "annotation regex compiles").
  TextPattern(std::string_view pattern, std::string_view what);
  ~TextPattern();
  TextPattern(const TextPattern&) = delete;
  TextPattern& operator=(const TextPattern&) = delete;

  // The whole match and every capture group of the first match at or after byte `from`; an unset group is
  // absent. Nothing when there is no match or the text is not UTF-8. A search with `from` above 0 must follow
  // one from 0 on the same text (it trusts that the text was checked) and start on a character boundary.
  struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::optional<std::string_view>> groups;  // groups[0] is the whole match
  };
  std::optional<Match> find(std::string_view text, std::size_t from = 0) const;

 private:
  void* code_;  // pcre2_code_8, kept out of this header
};

}  // namespace vantrel::ingest
