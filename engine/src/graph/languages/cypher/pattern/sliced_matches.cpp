/*
 * Produces a pattern's matches in chunks, so that a caller can stop early or drop one chunk before
 * the next is made. Each call first drains the stack of frames left by the last slice, and only
 * then draws new start candidates from the cursor. Short patterns and large slices are matched
 * whole, while the others go through the frames, deepest first. The yield of a finished slice sets
 * the size of the next.
 */
#include "graph/languages/cypher/pattern/sliced_matches.hpp"

#include <algorithm>
#include <span>

namespace tessel::graph::languages::cypher::pattern {

namespace {
constexpr std::size_t kTargetMatches = 65'536;
constexpr std::size_t kMaxSlice = 131'072;
// A hop's new matches may take this share of the ceiling on held bytes, so that the partial matches waiting
// beside them and the rows their caller makes still fit.
constexpr std::uint64_t kHopShareOfCeiling = 8;
}  // namespace

// Divides the target by the matches per candidate, rounded up, and grows at most fourfold per
// step. For example, 10 matches from 1 candidate give min(6553, 4) = 4, and 300,000 matches from 4
// candidates give 75,000 each, over the target, so 1. `candidates` must not be zero, as it is a
// divisor.
std::size_t next_slice_size(std::size_t matches, std::size_t candidates) {
  const std::size_t per_candidate = std::max<std::size_t>(1, (matches + candidates - 1) / candidates);
  return per_candidate > kTargetMatches ? 1 : std::min({kTargetMatches / per_candidate, 4 * candidates, kMaxSlice});
}

SlicedMatches::SlicedMatches(const PatternMatcher& matcher, const Pattern& pattern)
    : matcher_(&matcher), pattern_(&pattern) {}

void SlicedMatches::pop_frame() {
  if (held_) held_->release(frames_.back().bytes);
  frames_.pop_back();
}

Outcome<bool> SlicedMatches::next_from_frames(std::vector<PatternMatch>& out, std::size_t rows_cap) {
  const std::size_t elements = pattern_->elements.size();
  while (!frames_.empty()) {
    Frame& top = frames_.back();
    if (top.position == top.partials.size()) {
      pop_frame();
      continue;
    }
    const std::span<const PatternMatch> rest(top.partials.data() + top.position, top.partials.size() - top.position);
    const std::size_t element = top.element;
    // The floor of 1 keeps the byte limit above zero when the ceiling is under 8 bytes.
    const HopStop stop{.matches = std::min(kTargetMatches, rows_cap),
                       .bytes = std::max<std::uint64_t>(1, matcher_->ex->budget.max_materialised_bytes /
                                                               kHopShareOfCeiling)};
    std::uint64_t bytes = 0;
    std::size_t consumed = 0;
    auto next = extend_matches_by_hop(*matcher_, *pattern_, element, rest, stop, bytes, consumed);
    if (!next) return executor::fail(std::move(next.error()));
    // Advance before the push below: `push_back` may reallocate `frames_` and leave `top`
    // dangling, which is also why `element` was copied.
    top.position += consumed;
    if (next->empty()) continue;
    // Hops sit at the odd positions. With five elements, the hop at 1 pushes a frame for 3, and
    // the hop at 3 has none after it, so its matches go out.
    if (element + 2 < elements) {
      if (!held_) held_ = std::make_unique<HeldBytes>(*matcher_);
      if (auto ok = held_->charge(*matcher_, bytes); !ok) return executor::fail(std::move(ok.error()));
      frames_.push_back(Frame{element + 2, std::move(*next), bytes});
      continue;
    }
    frame_matches_ += next->size();
    out = std::move(*next);
    return true;
  }
  return false;
}

Outcome<bool> SlicedMatches::next_slice(std::vector<PatternMatch>& out, std::optional<std::size_t> rows_wanted) {
  out.clear();
  if (pattern_->elements.empty()) return false;
  const auto* first = std::get_if<NodePattern>(&pattern_->elements.front().v);
  if (first == nullptr) return executor::fail(std::string(kPatternStartError));
  const std::size_t rows_cap = rows_wanted ? std::max<std::size_t>(1, *rows_wanted) : SIZE_MAX;
  if (!frames_.empty()) {
    auto more = next_from_frames(out, rows_cap);
    if (!more || *more) return more;
    // The slice's full yield is known only now that its frames are drained.
    slice_size_ = next_slice_size(frame_matches_, frame_starts_);
  }
  if (!cursor_) {
    auto opened = open_candidates(*matcher_, *first, matcher_->pattern_hints.conditions_of(0));
    if (!opened) return executor::fail(std::move(opened.error()));
    cursor_ = std::move(*opened);
  }
  // Both operands are at least 1, so an empty slice below means that the candidates have run out.
  const std::size_t want = std::min(slice_size_, rows_cap);
  slice_.clear();
  if (auto ok = next_candidates(*matcher_, *first, *cursor_, want, slice_); !ok) return executor::fail(std::move(ok.error()));
  if (slice_.empty()) return false;
  // A pattern of one hop has nothing to expand after the first; a slice of many starts expands on the pool.
  if (pattern_->elements.size() < 5 || slice_.size() > kParallelExpansionStarts) {
    auto matches = match_from_candidates(*matcher_, *pattern_, slice_);
    if (!matches) return executor::fail(std::move(matches.error()));
    out = std::move(*matches);
    slice_size_ = next_slice_size(out.size(), slice_.size());
    return true;
  }
  Frame seeds{.element = 1, .partials = {}, .bytes = 0, .position = 0};
  seeds.partials.reserve(slice_.size());
  for (const NodeIndex node : slice_) seeds.partials.push_back(seed_pattern_match(*first, node));
  frames_.push_back(std::move(seeds));
  frame_starts_ = slice_.size();
  frame_matches_ = 0;
  auto more = next_from_frames(out, rows_cap);
  if (!more || *more) return more;
  // No start of the slice matched: the caller asks again.
  slice_size_ = next_slice_size(0, frame_starts_);
  // True with an empty `out`, because false would tell the caller that the candidates are used up.
  return true;
}

}  // namespace tessel::graph::languages::cypher::pattern
