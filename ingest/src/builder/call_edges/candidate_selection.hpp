#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"

namespace vantrel::ingest::call_edges {

// The candidates of one call site: a name's top-level list followed by the caller file's nested list, and the
// current selection as ascending positions in that sequence (all of it until a step narrows it). A selection
// taken whole from an index list is a view of it, so narrowing costs the size of the answer at most. A name
// whose top-level list is too short to be indexed has every candidate tested directly.
class Selection {
 public:
  Selection(std::span<const std::string_view> top, std::span<const std::string_view> nested)
      : top_(top), nested_(nested), indexed_(top.size() >= kIndexedCandidates) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  std::size_t size() const { return all_ ? top_.size() + nested_.size() : current_.size(); }
  // Whether `narrow` reads the positions it is given: a name whose top-level list is too short to be indexed
  // has every candidate tested directly, so its callers need not look positions up.
  bool indexed() const { return indexed_; }
  // The positions of (name, key) in `index` where `narrow` reads them, else none: the candidates of a name
  // that is not indexed are tested directly, and looking its positions up would only hash the name again.
  std::span<const std::uint32_t> positions(const NamePositions& index, std::string_view name,
                                           std::string_view key) const {
    return indexed_ ? index.find(name, key) : std::span<const std::uint32_t>{};
  }
  // The slice of `name` in `index` where `narrow` reads positions, else an empty one (see positions).
  NamePositions::NameSlice slice(const NamePositions& index, std::string_view name) const {
    return indexed_ ? index.slice(name) : NamePositions::NameSlice{};
  }
  // Leaves no candidate selected.
  void clear() {
    all_ = false;
    current_ = {};
  }
  std::string_view at(std::uint32_t position) const {
    return position < top_.size() ? top_[position] : nested_[position - top_.size()];
  }
  template <typename Visit>
  void for_each(Visit visit) const {
    if (all_) {
      for (std::uint32_t p = 0; p < top_.size() + nested_.size(); ++p) visit(at(p));
    } else {
      for (const std::uint32_t p : current_) visit(at(p));
    }
  }

  // Whether `narrow` with the same arguments would keep any candidate, the selection left as it is.
  template <typename Test>
  bool any_kept(std::span<const std::uint32_t> positions, Test test) const {
    const auto top_size = static_cast<std::uint32_t>(top_.size());
    bool kept = false;
    if (!indexed_) {
      for_each([&](std::string_view c) { kept = kept || test(c); });
      return kept;
    }
    if (all_) {
      if (!positions.empty()) return true;
      for (const std::string_view c : nested_) kept = kept || test(c);
      return kept;
    }
    const auto nested_begin = std::lower_bound(current_.begin(), current_.end(), top_size);
    for (auto it = current_.begin(); it != nested_begin && !kept; ++it) {
      kept = std::binary_search(positions.begin(), positions.end(), *it);
    }
    for (auto it = nested_begin; it != current_.end() && !kept; ++it) kept = test(at(*it));
    return kept;
  }

  // Keeps the selected candidates that are among the top-level `positions` (ascending; the span must outlive
  // the selection; ignored when the name is not indexed) or, for nested ones and for every candidate of a name
  // that is not indexed, pass `test`. Replaces the selection when at least one is kept and
  // returns how many were kept (0: unchanged).
  template <typename Test>
  std::size_t narrow(std::span<const std::uint32_t> positions, Test test) {
    kept_.clear();
    const auto top_size = static_cast<std::uint32_t>(top_.size());
    if (!indexed_) {
      const auto keep = [&](std::uint32_t p) {
        if (test(at(p))) kept_.push_back(p);
      };
      if (all_) {
        for (std::uint32_t p = 0; p < top_size + nested_.size(); ++p) keep(p);
      } else {
        for (const std::uint32_t p : current_) keep(p);
      }
      if (kept_.empty()) return 0;
    } else if (all_) {
      for (std::uint32_t j = 0; j < nested_.size(); ++j) {
        if (test(nested_[j])) kept_.push_back(top_size + j);
      }
      if (kept_.empty()) {
        if (positions.empty()) return 0;
        all_ = false;
        current_ = positions;
        return current_.size();
      }
      kept_.insert(kept_.begin(), positions.begin(), positions.end());
    } else {
      const auto nested_begin = std::lower_bound(current_.begin(), current_.end(), top_size);
      const std::span<const std::uint32_t> current_top = current_.first(static_cast<std::size_t>(nested_begin - current_.begin()));
      const auto [small, large] = current_top.size() <= positions.size() ? std::pair{current_top, positions}
                                                                         : std::pair{positions, current_top};
      for (const std::uint32_t p : small) {
        if (std::binary_search(large.begin(), large.end(), p)) kept_.push_back(p);
      }
      for (auto it = nested_begin; it != current_.end(); ++it) {
        if (test(at(*it))) kept_.push_back(*it);
      }
      if (kept_.empty()) return 0;
    }
    all_ = false;
    owned_.swap(kept_);
    current_ = owned_;
    return current_.size();
  }

 private:
  std::span<const std::string_view> top_;
  std::span<const std::string_view> nested_;
  bool indexed_;
  bool all_ = true;
  std::span<const std::uint32_t> current_;  // a view of owned_ or of an index list
  std::vector<std::uint32_t> owned_;
  std::vector<std::uint32_t> kept_;
};

// The ascending union of several position lists, sorted in place.
inline std::span<const std::uint32_t> union_of(std::vector<std::uint32_t>& out) {
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace vantrel::ingest::call_edges
