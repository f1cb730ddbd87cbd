#pragma once

#include "hashing/flat_hash.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"
#include "param/query_params.hpp"

// Finished plans by everything a plan depends on: the statement text, the parameter values, the graph
// container and its version, its default valid-time context and the call's flags. Entries are found by
// hashes but matched on the stored text and parameters themselves, so two statements whose hashes collide
// never share a plan. Eviction is first in, first out.
namespace tessel::graph::languages::cypher::planner {

struct PlanCacheKey {
  std::uint64_t graph_instance = 0;
  std::uint64_t graph_version = 0;
  std::uint64_t valid_time_default = 0;
  std::uint64_t text_hash = 0;
  std::uint8_t schema_locked = 0;
  bool lazy = false;
  bool replan = false;
  // A plan made without fused operators answers the same rows but is a different plan.
  bool fusions_off = false;
  // 0 without parameters, else the order-independent parameter hash with its low bit set.
  std::uint64_t param_hash = 0;
  std::string text;
  // Sorted by name, so the order the caller supplied them in does not matter.
  std::vector<std::pair<std::string, datatypes::Value>> params;

  bool operator==(const PlanCacheKey& other) const;
};

struct PlanCacheKeyHash {
  std::size_t operator()(const PlanCacheKey& key) const noexcept;
};

using SharedPlan = std::shared_ptr<const Plan>;
using SharedWarnings = std::shared_ptr<const std::vector<std::string>>;

class PlanCache {
 public:
  explicit PlanCache(std::size_t capacity);

  // The stored plan and warnings of an equal key; a hit does not move the key.
  std::optional<std::pair<SharedPlan, SharedWarnings>> get(const PlanCacheKey& key) const;
  // Stores the entry unless the key is present, evicting the oldest key at capacity.
  void get_or_insert(const PlanCacheKey& key, SharedPlan plan, SharedWarnings warnings);
  std::size_t size() const;

 private:
  struct Entry {
    SharedPlan plan;
    SharedWarnings warnings;
  };
  std::size_t capacity_;
  mutable std::shared_mutex lock_;
  std::deque<PlanCacheKey> order_;
  hashing::FlatHashMap<PlanCacheKey, Entry, PlanCacheKeyHash> entries_;
};

// SipHash-1-3 with a zero key over the text's bytes followed by 0xFF.
std::uint64_t statement_text_hash(std::string_view text);

// The parameters sorted by name; none when a value is of a kind a key cannot hold (maps, points, nodes,
// relationships, paths, timestamps and times), which keeps the statement out of the cache.
std::optional<std::vector<std::pair<std::string, datatypes::Value>>> cacheable_params(const param::QueryParams& params);

// The order-independent parameter hash ORed with 1 (0 for no parameters).
std::uint64_t parameter_hash(const std::vector<std::pair<std::string, datatypes::Value>>& sorted);

// The plan caches of one engine: 256 entries for parameterised keys, 512 for the rest, and the admission
// table in front of the parameterised cache.
class PlanCaches {
 public:
  static constexpr std::size_t kWithParamsCapacity = 256;
  static constexpr std::size_t kWithoutParamsCapacity = 512;
  static constexpr std::size_t kAdmissionSlots = 4096;

  PlanCaches();

  PlanCache& for_key(const PlanCacheKey& key) { return key.param_hash != 0 ? with_params_ : without_params_; }

  // The admission filter: a parameterised statement is admitted on its second sighting with the same values
  // by this engine, whichever of its threads served either sighting (as long as no other statement took its
  // slot in between).
  bool admit_parameterised(const PlanCacheKey& key);

  // How many statements were planned for these caches (their misses, and the statements kept out of
  // them), for instrumentation.
  std::uint64_t planned() const { return planned_.load(std::memory_order_relaxed); }
  void count_planned() { planned_.fetch_add(1, std::memory_order_relaxed); }

 private:
  PlanCache with_params_{kWithParamsCapacity};
  PlanCache without_params_{kWithoutParamsCapacity};
  // The fingerprint of the key last seen in each slot. Every slot is read and replaced in one atomic step, so
  // statements on several threads never tear it; two of them racing for one slot cost at most one admission.
  std::unique_ptr<std::array<std::atomic<std::uint64_t>, kAdmissionSlots>> admission_;
  std::atomic<std::uint64_t> planned_{0};
};

}  // namespace tessel::graph::languages::cypher::planner
