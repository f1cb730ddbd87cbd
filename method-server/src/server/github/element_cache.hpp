#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/github/http_client.hpp"

namespace ferrule::github {

// The elements that compaction cut out of fetched issues, per (repository, number), so that an agent can read one
// later without a second fetch. Bounded by entries and by the estimated bytes of their elements: the least
// recently used entries go first, never the one just written. Not locked: its owner holds one lock around every
// call.
class ElementCache {
 public:
  struct Limits {
    std::size_t max_entries = 64;
    std::uint64_t max_bytes = std::uint64_t{64} << 20;
  };
  ElementCache() = default;
  explicit ElementCache(Limits limits) : limits_(limits) {}

  // Replaces the entry by the members of the store that do not begin with "_"; a text that is not a JSON object
  // changes nothing.
  void store(const std::string& repo, std::uint64_t number, const std::string& elements_json);
  // Adds the members to the entry, creating it when absent.
  void merge(const std::string& repo, std::uint64_t number, const std::string& elements_json);
  // The ids of the entry in byte order; none without an entry.
  std::vector<std::string> list_ids(const std::string& repo, std::uint64_t number) const;
  // The element, marking its entry as used; null when absent.
  const nlohmann::json* find(const std::string& repo, std::uint64_t number, const std::string& id);
  std::size_t entry_count() const { return entries_.size(); }

 private:
  using Key = std::pair<std::string, std::uint64_t>;
  struct Entry {
    std::map<std::string, nlohmann::json> elements;
    std::uint64_t bytes = 0;
    std::uint64_t last_use = 0;
  };
  void insert_members(const Key& key, const std::string& elements_json, bool replace);
  void evict_beyond_limits(const Key& keep);

  Limits limits_;
  std::map<Key, Entry> entries_;
  std::uint64_t total_bytes_ = 0;
  std::uint64_t clock_ = 0;
};

struct DrillDown {
  std::optional<std::string> element_id;
  std::optional<std::string> lines;
  std::optional<std::string> grep;
  std::uint64_t context = 3;
};

// FETCH of `github_issues`: a drill-down when an element id is given; else the cached listing unless `refresh`;
// else a fetch whose store replaces the entry, with an over-long text kept whole as the element "overflow".
// Refusals and failed requests are the error.
Answer element_cache_get_or_fetch(ElementCache& cache, const GithubClient& client, const std::string& repo,
                                  std::uint64_t number, const DrillDown& drill, bool refresh);

// One element of the cache: whole, a range of its lines or items, or the matches of a pattern with context.
Answer element_cache_drill_down(ElementCache& cache, const std::string& repo, std::uint64_t number,
                                const DrillDown& drill);

}  // namespace ferrule::github
