#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/pattern_matcher.hpp"

// The matches of one pattern a slice of start candidates at a time, in the same order as one whole run of the
// matcher. The first slice holds one candidate; each later slice is sized from the matches per candidate
// seen so far so that it yields about 65,536 matches, and never holds more candidates than the caller still
// wants rows. A caller that needs only a few rows stops after the slice that gave them.
namespace tessel::graph::languages::cypher::pattern {

// The length of the slice after one of `candidates` start candidates (at least one) that gave `matches` matches.
std::size_t next_slice_size(std::size_t matches, std::size_t candidates);

class SlicedMatches {
 public:
  // `matcher` and `pattern` are borrowed for the object's life.
  SlicedMatches(const PatternMatcher& matcher, const Pattern& pattern);

  // The next slice's matches, appended to `out` (cleared first); false once the candidates are used up.
  // `rows_wanted` bounds the slice length when the caller needs only that many more rows.
  Outcome<bool> next_slice(std::vector<PatternMatch>& out, std::optional<std::size_t> rows_wanted = std::nullopt);

 private:
  const PatternMatcher* matcher_;
  const Pattern* pattern_;
  std::optional<CandidateCursor> cursor_;
  std::vector<NodeIndex> slice_;
  std::size_t slice_size_ = 1;
};

}  // namespace tessel::graph::languages::cypher::pattern
