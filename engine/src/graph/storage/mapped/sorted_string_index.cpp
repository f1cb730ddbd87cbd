#include "graph/storage/mapped/sorted_string_index.hpp"

#include <algorithm>

namespace tessel::graph::storage::mapped {

namespace {

// The first position whose key is not below `text`. string_view compares as unsigned bytes, the shorter of two
// texts that agree on their common length first: the order the index is sorted in.
std::size_t lower_bound_of(const SortedStringIndex& index, std::string_view text) {
  const auto at = std::lower_bound(index.keys.begin(), index.keys.end(), text,
                                   [](const std::string& key, std::string_view wanted) { return std::string_view(key) < wanted; });
  return static_cast<std::size_t>(at - index.keys.begin());
}

// The values of the run of keys from the lower bound of `text` on that `matches` admits.
template <class Matches>
std::expected<std::vector<NodeIndex>, std::string> run_from(const SortedStringIndex& index, std::string_view text,
                                                            Matches matches) {
  std::vector<NodeIndex> out;
  for (std::size_t at = lower_bound_of(index, text); at < index.keys.size() && matches(index.keys[at]); ++at) {
    if (at >= index.values.size())
      return std::unexpected("internal error: sorted string index key " + std::to_string(at) + " has no node (" +
                             std::to_string(index.values.size()) + " values for " + std::to_string(index.keys.size()) +
                             " keys)");
    out.push_back(index.values[at]);
  }
  return out;
}

}  // namespace

std::expected<std::vector<NodeIndex>, std::string> mapped_string_index_lookup(const SortedStringIndex& index,
                                                                              std::string_view text) {
  return run_from(index, text, [text](std::string_view key) { return key == text; });
}

std::expected<std::vector<NodeIndex>, std::string> mapped_string_index_prefix(const SortedStringIndex& index,
                                                                              std::string_view prefix) {
  return run_from(index, prefix, [prefix](std::string_view key) { return key.starts_with(prefix); });
}

}  // namespace tessel::graph::storage::mapped
