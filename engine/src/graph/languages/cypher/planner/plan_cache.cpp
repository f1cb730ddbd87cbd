/*
 * Builds the keys finished plans are stored under, keeps the plans in bounded maps and decides
 * when a parameterised statement has earned a place. cacheable_params sorts the values by name or
 * refuses them, and parameter_hash condenses the sorted list for the key. Lookups share the lock
 * of a PlanCache and inserts hold it alone, while the admission table works on atomics without a
 * lock. A hash only narrows the search: text and parameters are compared in full before a plan is
 * returned.
 */
#include "graph/languages/cypher/planner/plan_cache.hpp"

#include <absl/hash/hash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>

#include "datatypes/hashers.hpp"
#include "datatypes/value_text.hpp"

namespace tessel::graph::languages::cypher::planner {

using datatypes::Value;
using datatypes::ValueKind;

// The cheap number comparisons come first, so the text and the parameter values are compared only
// when everything else agrees.
bool PlanCacheKey::operator==(const PlanCacheKey& other) const {
  return graph_instance == other.graph_instance && graph_version == other.graph_version &&
         valid_time_default == other.valid_time_default && text_hash == other.text_hash &&
         schema_locked == other.schema_locked && lazy == other.lazy && replan == other.replan &&
         fusions_off == other.fusions_off &&
         param_hash == other.param_hash && text == other.text && params == other.params;
}

// Text and parameters enter only through text_hash and param_hash, so both must be filled in
// before a key is used. Every field hashed here is also compared by operator==, as equal keys must
// hash alike.
std::size_t PlanCacheKeyHash::operator()(const PlanCacheKey& key) const noexcept {
  return absl::HashOf(key.graph_instance, key.graph_version, key.valid_time_default, key.text_hash,
                      key.schema_locked, key.lazy, key.replan, key.fusions_off, key.param_hash);
}

PlanCache::PlanCache(std::size_t capacity) : capacity_(capacity) { entries_.reserve(capacity); }

std::optional<std::pair<SharedPlan, SharedWarnings>> PlanCache::get(const PlanCacheKey& key) const {
  std::shared_lock read(lock_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return std::make_pair(it->second.plan, it->second.warnings);
}

void PlanCache::get_or_insert(const PlanCacheKey& key, SharedPlan plan, SharedWarnings warnings) {
  std::unique_lock write(lock_);
  // Two threads may miss the same key and both plan it; the first plan stored stays. Returning
  // here also keeps the key from entering order_ twice, which would upset the eviction.
  if (entries_.contains(key)) return;
  // The emptiness test covers a capacity of 0, where front() would otherwise be called on an empty
  // deque; such a cache holds one entry.
  if (entries_.size() >= capacity_ && !order_.empty()) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(key);
  entries_.emplace(key, Entry{std::move(plan), std::move(warnings)});
}

std::size_t PlanCache::size() const {
  std::shared_lock read(lock_);
  return entries_.size();
}

std::uint64_t statement_text_hash(std::string_view text) {
  datatypes::SipHasher h(datatypes::SipKey{0, 0});
  h.write_bytes(text);
  h.write_u8(0xFF);
  return h.finish();
}

namespace {

bool cacheable_value(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null:
    case ValueKind::Boolean:
    case ValueKind::UniqueId:
    case ValueKind::Int64:
    case ValueKind::Float64:
    case ValueKind::String:
    case ValueKind::DateTime:
    case ValueKind::Duration:
      return true;
    case ValueKind::List:
      // Lists are checked at every depth, so one map inside a nested list refuses the whole
      // parameter set.
      return std::all_of(v.as_list().begin(), v.as_list().end(), cacheable_value);
    default:
      return false;
  }
}

constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;
std::uint64_t step(std::uint64_t h, std::uint64_t w) { return std::rotl((h ^ w) * kMix, 29); }

std::uint64_t hash_bytes(std::uint64_t h, std::string_view bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    h = step(h, word);
  }
  // The remaining 0 to 7 bytes are padded with zeros, and the length mixed in last tells such
  // padding from real zero bytes. Eleven bytes give one full word, a tail of 3 bytes and then the
  // number 11.
  std::uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
  h = step(h, tail);
  return step(h, bytes.size());
}

}  // namespace

std::optional<std::vector<std::pair<std::string, Value>>> cacheable_params(const param::QueryParams& params) {
  std::vector<std::pair<std::string, Value>> sorted;
  sorted.reserve(params.size());
  for (const auto& [name, value] : params) {
    if (!cacheable_value(value)) return std::nullopt;
    sorted.emplace_back(name, value);
  }
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return sorted;
}

std::uint64_t parameter_hash(const std::vector<std::pair<std::string, Value>>& sorted) {
  if (sorted.empty()) return 0;
  datatypes::SipHasher h(datatypes::SipKey{0, 0});
  for (const auto& [name, value] : sorted) {
    h.write_bytes(name);
    h.write_u8(0xFF);
    // The kind and the value's own text: equal keys need equal texts, and the stored parameters decide.
    h.write_u8(static_cast<std::uint8_t>(value.kind()));
    h.write_bytes(datatypes::value_debug(value));
    h.write_u8(0xFF);
  }
  // The set low bit keeps the result from being 0, the value by which for_key recognises a key
  // without parameters.
  return h.finish() | 1;
}

PlanCaches::PlanCaches() : admission_(std::make_unique<std::array<std::atomic<std::uint64_t>, kAdmissionSlots>>()) {}

bool PlanCaches::admit_parameterised(const PlanCacheKey& key) {
  std::uint64_t h = step(key.graph_version, key.graph_instance);
  h = hash_bytes(h, key.text);
  // Each flag has a bit of its own, so no two combinations give the same number: lazy with
  // schema_locked is 6, replan alone 8.
  const std::uint64_t flags = (key.fusions_off ? 16U : 0U) + (key.replan ? 8U : 0U) + (key.lazy ? 4U : 0U) + (key.schema_locked ? 2U : 0U);
  h = step(h, key.valid_time_default ^ flags);
  // The low bit makes the fingerprint differ from the 0 of an unused slot, so a first sighting is
  // not taken for a second.
  const std::uint64_t f = step(h, key.param_hash) | 1;
  static_assert(kAdmissionSlots == std::size_t{1} << 12, "the slot is the fingerprint's bits 20 to 31");
  std::atomic<std::uint64_t>& slot = (*admission_)[(f & 0xFFFFFFFFULL) >> 20];
  // The exchange leaves this fingerprint behind whatever the answer. For sightings A, A, B, A in
  // one slot the answers are false, true, false, false, as B displaced A.
  return slot.exchange(f, std::memory_order_relaxed) == f;
}

}  // namespace tessel::graph::languages::cypher::planner
