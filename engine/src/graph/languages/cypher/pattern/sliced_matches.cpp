#include "graph/languages/cypher/pattern/sliced_matches.hpp"

#include <algorithm>

namespace tessel::graph::languages::cypher::pattern {

namespace {
constexpr std::size_t kTargetMatches = 65'536;
constexpr std::size_t kMaxSlice = 131'072;
}  // namespace

std::size_t next_slice_size(std::size_t matches, std::size_t candidates) {
  const std::size_t per_candidate = std::max<std::size_t>(1, (matches + candidates - 1) / candidates);
  return per_candidate > kTargetMatches ? 1 : std::min({kTargetMatches / per_candidate, 4 * candidates, kMaxSlice});
}

SlicedMatches::SlicedMatches(const PatternMatcher& matcher, const Pattern& pattern)
    : matcher_(&matcher), pattern_(&pattern) {}

Outcome<bool> SlicedMatches::next_slice(std::vector<PatternMatch>& out, std::optional<std::size_t> rows_wanted) {
  out.clear();
  if (pattern_->elements.empty()) return false;
  const auto* first = std::get_if<NodePattern>(&pattern_->elements.front().v);
  if (first == nullptr) return executor::fail(std::string(kPatternStartError));
  if (!cursor_) {
    auto opened = open_candidates(*matcher_, *first, matcher_->pattern_hints.conditions_of(0));
    if (!opened) return executor::fail(std::move(opened.error()));
    cursor_ = std::move(*opened);
  }
  std::size_t want = slice_size_;
  if (rows_wanted) want = std::min(want, std::max<std::size_t>(1, *rows_wanted));
  slice_.clear();
  if (auto ok = next_candidates(*matcher_, *first, *cursor_, want, slice_); !ok) return executor::fail(std::move(ok.error()));
  if (slice_.empty()) return false;
  auto matches = match_from_candidates(*matcher_, *pattern_, slice_);
  if (!matches) return executor::fail(std::move(matches.error()));
  out = std::move(*matches);
  slice_size_ = next_slice_size(out.size(), slice_.size());
  return true;
}

}  // namespace tessel::graph::languages::cypher::pattern
