#include "graph/features/temporal/temporal_caches.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

namespace tessel::graph::features::temporal {

std::uint64_t unsigned_environment_setting(std::string_view name, std::uint64_t default_value) {
  const char* raw = std::getenv(std::string(name).c_str());
  if (raw == nullptr) return default_value;
  std::string_view text(raw);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return default_value;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return default_value;
    if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value))
      return default_value;
  }
  return value;
}

std::uint64_t temporal_index_cap() {
  return unsigned_environment_setting(kTemporalIndexMaxBytesVariable, kTemporalIndexMaxBytesDefault);
}

std::optional<EndpointIndexLookup> TemporalCaches::find_endpoint_index(std::uint64_t stamp,
                                                                       const DeclarationTarget& target,
                                                                       const TemporalConfig& config) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return std::nullopt;
  for (const Entry& entry : entries_)
    if (entry.target == target && entry.config == config) return entry.lookup;
  return std::nullopt;
}

std::uint64_t TemporalCaches::held_bytes_locked() const {
  std::uint64_t held = 0;
  for (const Entry& entry : entries_)
    if (entry.lookup.index) held += entry.lookup.index->byte_size();
  return held;
}

std::uint64_t TemporalCaches::endpoint_budget(std::uint64_t stamp, std::uint64_t cap) const {
  const std::shared_lock lock(mutex_);
  if (stamp_ != stamp) return cap;
  const std::uint64_t held = held_bytes_locked();
  return held >= cap ? 0 : cap - held;
}

EndpointIndexLookup TemporalCaches::insert_endpoint_index(std::uint64_t stamp, const DeclarationTarget& target,
                                                          const TemporalConfig& config, EndpointIndexLookup built,
                                                          std::uint64_t cap) {
  std::vector<Entry> dropped;
  const std::unique_lock lock(mutex_);
  if (stamp_ != stamp) {
    stamp_ = stamp;
    dropped.swap(entries_);
  }
  for (const Entry& entry : entries_)
    if (entry.target == target && entry.config == config) return entry.lookup;
  if (built.index) {
    const std::uint64_t held = held_bytes_locked();
    if (held > cap || built.index->byte_size() > cap - held) {
      built.index.reset();
      built.declined = IndexDeclineReason::OverBudget;
    }
  }
  entries_.push_back(Entry{target, config, built});
  return built;
}

void TemporalCaches::clear() {
  const std::unique_lock lock(mutex_);
  stamp_.reset();
  entries_.clear();
}

std::size_t TemporalCaches::entry_count() const {
  const std::shared_lock lock(mutex_);
  return entries_.size();
}

}  // namespace tessel::graph::features::temporal
