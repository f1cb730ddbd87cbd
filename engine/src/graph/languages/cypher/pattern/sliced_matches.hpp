#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/pattern_matcher.hpp"

// The matches of one pattern a slice of start candidates at a time, in the same order as one whole run of the
// matcher. The first slice holds one candidate; each later slice is sized from the matches per candidate
// seen so far so that it yields about 65,536 matches, and never holds more candidates than the caller still
// wants rows. A caller that needs only a few rows stops after the slice that gave them.
//
// A pattern of two hops or more is expanded depth first, each hop extending partial matches until it has made
// about as many matches as a slice holds (or a share of the ceiling on held bytes): starts with a wide fan-out
// (a file that defines a thousand functions, paired with each other) yield their matches in several slices
// instead of being held whole, and a caller that skips rows lets each slice go before the next is made.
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
  // Partial matches of the elements before `element`, still to be extended from `position` on.
  struct Frame {
    std::size_t element = 1;
    std::vector<PatternMatch> partials;
    std::uint64_t bytes = 0;
    std::size_t position = 0;
  };

  // The next chunk's matches of the frames, the deepest first; false once the frames are used up.
  Outcome<bool> next_from_frames(std::vector<PatternMatch>& out, std::size_t rows_cap);
  void pop_frame();

  const PatternMatcher* matcher_;
  const Pattern* pattern_;
  std::optional<CandidateCursor> cursor_;
  std::vector<NodeIndex> slice_;
  std::size_t slice_size_ = 1;
  std::vector<Frame> frames_;
  // The frames' partial matches stay charged to the matcher while they wait.
  std::unique_ptr<HeldBytes> held_;
  std::size_t frame_starts_ = 0;   // start candidates of the slice the frames expand
  std::size_t frame_matches_ = 0;  // the matches the frames have given so far
};

}  // namespace tessel::graph::languages::cypher::pattern
