/*
 * Serves lookups under a shared lock and inserts under an exclusive one, emptying the whole map
 * when a bound would be passed.
 */
#include "graph/languages/cypher/executor/parsed_geometry_cache.hpp"

#include <mutex>

namespace tessel::graph::languages::cypher::executor {

ParsedGeometryCache::Geometry ParsedGeometryCache::find(std::string_view text) const {
  std::shared_lock lock(mutex_);
  const auto it = entries_.find(text);
  return it == entries_.end() ? nullptr : it->second;
}

void ParsedGeometryCache::insert(std::string_view text, Geometry geometry) {
  // A text larger than the whole budget is never kept.
  if (text.size() > kMaxBytes) return;
  std::unique_lock lock(mutex_);
  // Two threads can both miss and parse one text; the first entry stays and bytes_ counts it once.
  if (entries_.contains(text)) return;
  if (entries_.size() + 1 > kMaxEntries || bytes_ + text.size() > kMaxBytes) {
    // Geometries already returned outlive this through their shared pointers.
    entries_.clear();
    bytes_ = 0;
  }
  entries_.emplace(std::string(text), std::move(geometry));
  bytes_ += text.size();
}

std::size_t ParsedGeometryCache::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

}  // namespace tessel::graph::languages::cypher::executor
