#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vantrel::ingest {

// A regular expression fixed in the program: compiled once with Unicode semantics (UTF, Unicode properties for
// \b, \s and \w, Unicode case folding), with match and depth limits, and shared read-only by all threads. A
// pattern that fails to compile is a fault carrying `fault_text`.
class FixedPattern {
 public:
  FixedPattern(std::string_view pattern, const char* fault_text);
  FixedPattern(const FixedPattern&) = delete;
  FixedPattern& operator=(const FixedPattern&) = delete;
  ~FixedPattern();

  // The capture groups of the leftmost match at or after `start` (group 0 is the whole match; an unset group is
  // none), or none without a match.
  std::optional<std::vector<std::optional<std::string_view>>> search(std::string_view text,
                                                                     std::size_t start = 0) const;

 private:
  void* code_;  // pcre2_code_8
};

}  // namespace vantrel::ingest
