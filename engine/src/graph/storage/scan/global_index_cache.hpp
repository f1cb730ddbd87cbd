#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/scan/shared_property_index.hpp"

// The global property indexes a disk graph knows of, one per property over every node type: each an opened
// bundle or a remembered absence, with the change count of the graph's freshness tracker it describes; and
// the properties whose index is pending, which are never served until a build writes them again. Lookups
// from query threads read it under a shared lock; the first lookup of a property stores what it opened under
// the exclusive lock, and two that miss together both open, the later store winning. A copy of the cache
// holds the same entries (the opened bundles shared).
namespace tessel::graph::storage::disk {

struct GlobalIndexEntry {
  std::optional<SharedPropertyIndex> index;  // none: remembered as absent
  // The tracker's change count the index is fresh against (see IndexFreshnessTracker).
  std::uint64_t since = 0;
};

class GlobalIndexCache {
 public:
  GlobalIndexCache() = default;
  GlobalIndexCache(const GlobalIndexCache& other) {
    std::shared_lock lock(other.mutex_);
    entries_ = other.entries_;
    pending_ = other.pending_;
  }
  GlobalIndexCache& operator=(const GlobalIndexCache& other) {
    if (this == &other) return *this;
    GlobalIndexCache copy(other);
    std::unique_lock lock(mutex_);
    entries_ = std::move(copy.entries_);
    pending_ = std::move(copy.pending_);
    return *this;
  }

  std::optional<GlobalIndexEntry> find(std::string_view property) const {
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(property);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  void store(const std::string& property, GlobalIndexEntry entry) const {
    std::unique_lock lock(mutex_);
    entries_.insert_or_assign(property, std::move(entry));
  }
  void forget(std::string_view property) const {
    std::unique_lock lock(mutex_);
    if (const auto it = entries_.find(property); it != entries_.end()) entries_.erase(it);
  }
  // The properties whose entry holds an opened index, ascending.
  std::vector<std::string> indexed_properties() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [property, entry] : entries_)
      if (entry.index) out.push_back(property);
    return out;
  }
  // Every opened index is made fresh against `since`: a save that wrote them all into its generation.
  void renew_indexed(std::uint64_t since) const {
    std::unique_lock lock(mutex_);
    for (auto& [property, entry] : entries_)
      if (entry.index) entry.since = since;
  }

  bool pending(std::string_view property) const {
    std::shared_lock lock(mutex_);
    return pending_.contains(property);
  }
  void set_pending(const std::string& property) const {
    std::unique_lock lock(mutex_);
    pending_.insert(property);
  }
  std::vector<std::string> pending_properties() const {
    std::shared_lock lock(mutex_);
    return std::vector<std::string>(pending_.begin(), pending_.end());
  }
  void clear_pending(std::string_view property) const {
    std::unique_lock lock(mutex_);
    if (const auto it = pending_.find(property); it != pending_.end()) pending_.erase(it);
  }

 private:
  mutable std::shared_mutex mutex_;
  mutable std::map<std::string, GlobalIndexEntry, std::less<>> entries_;
  mutable std::set<std::string, std::less<>> pending_;
};

}  // namespace tessel::graph::storage::disk
