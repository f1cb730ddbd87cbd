#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace tessel::graph::dir_graph {

// A value derived from a shared graph and filled by its readers, behind a reader-writer lock of its own.
// Nobody holds the lock while computing: a reader that misses computes without it and stores afterwards,
// so two readers that miss together both compute and the later store wins. A copy starts empty.
template <typename T>
class LockedCache {
 public:
  LockedCache() = default;
  LockedCache(const LockedCache&) : LockedCache() {}
  LockedCache& operator=(const LockedCache&) {
    clear();
    return *this;
  }

  std::optional<T> get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  bool filled() const {
    std::shared_lock lock(mutex_);
    return value_.has_value();
  }
  void set(std::optional<T> value) const {
    std::optional<T> previous;
    {
      std::unique_lock lock(mutex_);
      previous = std::exchange(value_, std::move(value));
    }
  }
  void clear() const { set(std::nullopt); }

 private:
  mutable std::shared_mutex mutex_;
  mutable std::optional<T> value_;
};

}  // namespace tessel::graph::dir_graph
