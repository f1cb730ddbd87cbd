/*
 * Turns a pattern's start candidates into result rows on demand. Each pull hands out the front of
 * a queue; when the queue is empty, a refill expands further slices of candidates, binds each
 * match to a row and queues those that pass the predicate. Candidates are looked up on the first
 * pull, not at construction. Rows leave in the order the matcher gave them.
 */
#include "graph/languages/cypher/statement/match_stream.hpp"

#include <algorithm>
#include <span>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/pattern/pattern_matcher.hpp"
#include "graph/languages/cypher/statement/match_clause.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {
// Matches wanted per slice; the slice length adapts to how many matches a candidate has produced so far.
constexpr std::size_t kTargetBatch = 65'536;
constexpr std::size_t kMaxChunk = 131'072;
}  // namespace

// The matcher is built from empty_row_, so that member must stay declared before matcher_.
MatchRowStream::MatchRowStream(const executor::CypherExecutor& ex, const Pattern& pattern, const Predicate* predicate)
    : ex_(&ex),
      pattern_(&pattern),
      predicate_(predicate),
      matcher_(pattern::matcher_for_row(ex, empty_row_, "MATCH expansion")) {}

executor::Status MatchRowStream::fill() {
  if (!candidates_) {
    auto found = pattern::pattern_start_candidates(matcher_, *pattern_);
    if (!found) return executor::fail(std::move(found.error()));
    candidates_ = std::move(*found);
  }
  // A slice may yield no passing row, so slices are taken until one does; an empty queue
  // afterwards therefore means the candidates are used up.
  while (ready_.empty() && position_ < candidates_->size()) {
    const std::size_t end = std::min(candidates_->size(), position_ + chunk_);
    const std::span<const executor::NodeIndex> slice(candidates_->data() + position_, end - position_);
    position_ = end;
    auto matches = pattern::match_from_candidates(matcher_, *pattern_, slice);
    if (!matches) return executor::fail(std::move(matches.error()));
    const std::size_t factor = std::max<std::size_t>(1, (matches->size() + slice.size() - 1) / slice.size());
    // Four candidates giving 10 matches make factor 3, so the next slice is min(21845, 16, 131072)
    // = 16. A factor above the target would divide to 0 and stall the loop, hence 1.
    chunk_ = factor > kTargetBatch ? 1 : std::min({kTargetBatch / factor, 4 * slice.size(), kMaxChunk});
    for (const pattern::PatternMatch& match : *matches) {
      // The counter runs on across slices, so small slices do not restart the periodic check.
      if (auto ok = executor::check_deadline_periodic(*ex_, step_++); !ok) return ok;
      executor::ResultRow row;
      bind_match(match, row);
      if (predicate_ != nullptr) {
        auto truth = executor::expression::evaluate_predicate(*ex_, *predicate_, row);
        if (!truth) return executor::fail(std::move(truth.error()));
        if (*truth != true) continue;
      }
      ready_.push_back(std::move(row));
    }
  }
  return {};
}

executor::Outcome<std::optional<executor::ResultRow>> MatchRowStream::next() {
  if (finished_) return std::optional<executor::ResultRow>();
  if (ready_.empty()) {
    if (auto ok = fill(); !ok) {
      finished_ = true;
      return executor::fail(std::move(ok.error()));
    }
    if (ready_.empty()) {
      finished_ = true;
      return std::optional<executor::ResultRow>();
    }
  }
  executor::ResultRow row = std::move(ready_.front());
  ready_.pop_front();
  return std::optional<executor::ResultRow>(std::move(row));
}

}  // namespace tessel::graph::languages::cypher::statement
