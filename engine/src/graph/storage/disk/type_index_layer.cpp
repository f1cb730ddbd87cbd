/*
 * Keeps one type's node indices as a list of reference-counted levels, so that copying a bucket is
 * cheap and a change never shows through in another copy. Each change first asks whether the level
 * is solely held: if so it is edited in place, if not the change goes to a new level or to a
 * merged copy. Beside the levels runs a cached answer on whether the indices ascend, which each
 * change must keep, correct or reset. Merging keeps the concatenated order, so it leaves that
 * answer alone.
 */
#include "graph/storage/disk/type_index_layer.hpp"

#include <algorithm>
#include <utility>

#include "error/internal_fault.hpp"

namespace tessel::graph::storage::disk {
namespace {

// Concatenates levels [first, end) into one new solely held level, taking over the storage of the first
// level when it is solely held instead of copying it.
TypeIndexLevelRef merge_levels(std::span<TypeIndexLevelRef> levels) {
  // Needs at least one level. When the first level's storage is taken, that level is left behind
  // without its contents, so the caller must replace the merged references with the result at
  // once, as both callers here do.
  std::size_t total = 0;
  for (const auto& level : levels) total += level->size();
  TypeIndexLevel merged;
  std::size_t copied_from = 0;
  if (level_solely_held(levels.front())) {
    merged = std::move(*levels.front());
    copied_from = 1;
  }
  merged.reserve(total);
  for (std::size_t i = copied_from; i < levels.size(); ++i) {
    merged.insert(merged.end(), levels[i]->begin(), levels[i]->end());
  }
  return std::make_shared<TypeIndexLevel>(std::move(merged));
}

}  // namespace

TypeIndexBucket::TypeIndexBucket(TypeIndexLevel indices) {
  levels_.push_back(std::make_shared<TypeIndexLevel>(std::move(indices)));
}

// After this both buckets hold each level, so neither may edit one in place. The cached order
// stays true because the list is the same.
TypeIndexBucket::TypeIndexBucket(const TypeIndexBucket& other)
    : levels_(other.levels_), order_(other.order_.load(std::memory_order_relaxed)) {}

TypeIndexBucket::TypeIndexBucket(TypeIndexBucket&& other) noexcept
    : levels_(std::move(other.levels_)), order_(other.order_.load(std::memory_order_relaxed)) {
  // The moved-from bucket no longer has the list this answer was about, so it must check again.
  other.order_.store(Order::Unknown, std::memory_order_relaxed);
}

TypeIndexBucket& TypeIndexBucket::operator=(const TypeIndexBucket& other) {
  levels_ = other.levels_;
  order_.store(other.order_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return *this;
}

TypeIndexBucket& TypeIndexBucket::operator=(TypeIndexBucket&& other) noexcept {
  levels_ = std::move(other.levels_);
  order_.store(other.order_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  other.order_.store(Order::Unknown, std::memory_order_relaxed);
  return *this;
}

// Looks back past empty levels, since a removal can leave one. The pointer leads into a level and
// holds only until that level changes.
const std::uint32_t* TypeIndexBucket::last_index() const noexcept {
  for (auto level = levels_.rbegin(); level != levels_.rend(); ++level)
    if (!(*level)->empty()) return &(*level)->back();
  return nullptr;
}

// Several readers may compute this at once; they see the same list and store the same answer.
// Relaxed order is enough because the flag publishes no other data. An empty bucket counts as
// ascending.
bool TypeIndexBucket::strictly_ascending() const noexcept {
  const Order known = order_.load(std::memory_order_relaxed);
  if (known != Order::Unknown) return known == Order::Ascending;
  // Branch-free within a level, so that the one check costs a fraction of a scan over the same list.
  bool ascending = true;
  const std::uint32_t* previous = nullptr;
  for (const TypeIndexLevelRef& level : levels_) {
    if (level->empty()) continue;
    const TypeIndexLevel& list = *level;
    // Joins neighbouring levels: {1, 5} followed by {5, 8} is not ascending, though each level is.
    if (previous != nullptr) ascending &= *previous < list.front();
    for (std::size_t i = 1; i < list.size(); ++i) ascending &= list[i - 1] < list[i];
    if (!ascending) break;
    previous = &list.back();
  }
  order_.store(ascending ? Order::Ascending : Order::NotAscending, std::memory_order_relaxed);
  return ascending;
}

void TypeIndexBucket::append(std::uint32_t index) {
  // An index above the last keeps an ascending list ascending; any other makes it not ascending.
  if (order_.load(std::memory_order_relaxed) == Order::Ascending) {
    const std::uint32_t* last = last_index();
    // With 7 as the last index, appending 9 keeps the answer, while 7 or 5 turns it to not
    // ascending.
    if (last != nullptr && !(*last < index)) order_.store(Order::NotAscending, std::memory_order_relaxed);
  }
  // After a copy the tail is shared, so the first append opens a new level and later ones fill
  // that level in place.
  if (!levels_.empty() && level_solely_held(levels_.back())) {
    levels_.back()->push_back(index);
    return;
  }
  // Bounds the number of levels a reader walks, at the price of one full merge.
  if (levels_.size() >= kMaxLevels) {
    collapse();
    if (!level_solely_held(levels_.front())) error::raise_internal_fault("flatten produces a uniquely owned level");
    levels_.front()->push_back(index);
    return;
  }
  levels_.push_back(std::make_shared<TypeIndexLevel>(TypeIndexLevel{index}));
}

void TypeIndexBucket::collapse() {
  if (levels_.empty()) return;
  if (levels_.size() == 1) {
    // A lone shared level is copied, and its other holders keep the old one.
    if (!level_solely_held(levels_.front())) {
      levels_.front() = std::make_shared<TypeIndexLevel>(*levels_.front());
    }
    return;
  }
  TypeIndexLevelRef merged = merge_levels(levels_);
  levels_.clear();
  levels_.push_back(std::move(merged));
}

// The reference is for changes made right away: if `strictly_ascending` ran between two of them,
// it would cache an answer that the second could make wrong.
TypeIndexLevel& TypeIndexBucket::single_level_for_change() {
  // The caller may change the list in any way.
  order_.store(Order::Unknown, std::memory_order_relaxed);
  if (levels_.size() != 1 || !level_solely_held(levels_.front())) collapse();
  if (levels_.empty()) levels_.push_back(std::make_shared<TypeIndexLevel>());
  if (!level_solely_held(levels_.front())) error::raise_internal_fault("a flattened bucket owns its single level");
  return *levels_.front();
}

bool TypeIndexBucket::try_fast_remove(std::uint32_t index) {
  // Only the last level is searched; an index found solely in an earlier level gives false.
  if (levels_.empty() || !level_solely_held(levels_.back())) return false;
  TypeIndexLevel& last = *levels_.back();
  if (std::find(last.begin(), last.end(), index) == last.end()) return false;
  std::erase(last, index);
  // A bucket with a single level keeps it even when empty.
  if (levels_.size() > 1 && last.empty()) levels_.pop_back();
  // A removal keeps an ascending list ascending; any other may have become so.
  if (order_.load(std::memory_order_relaxed) != Order::Ascending) order_.store(Order::Unknown, std::memory_order_relaxed);
  return true;
}

// Levels before the first solely held one stay shared. For shared, shared, sole, shared the result
// is the two shared levels and one merged level, which reuses the sole level's storage.
void TypeIndexBucket::flatten_from_first_sole_level() {
  if (levels_.size() < 2) return;
  auto first_sole = std::find_if(levels_.begin(), levels_.end(), level_solely_held);
  if (first_sole == levels_.end()) return;
  const auto position = static_cast<std::size_t>(first_sole - levels_.begin());
  TypeIndexLevelRef merged = merge_levels(std::span(levels_).subspan(position));
  levels_.resize(position);
  levels_.push_back(std::move(merged));
}

TypeIndexLevel TypeIndexBucket::take() {
  order_.store(Order::Unknown, std::memory_order_relaxed);
  collapse();
  TypeIndexLevel list;
  // The collapse has made this level solely held, so moving its contents out takes nothing from
  // another bucket.
  if (!levels_.empty()) list = std::move(*levels_.front());
  levels_.clear();
  return list;
}

bool TypeIndexBucket::all_levels_empty() const noexcept {
  return std::all_of(levels_.begin(), levels_.end(), [](const auto& level) { return level->empty(); });
}

std::size_t TypeIndexBucket::size() const noexcept {
  std::size_t total = 0;
  for (const auto& level : levels_) total += level->size();
  return total;
}

}  // namespace tessel::graph::storage::disk
