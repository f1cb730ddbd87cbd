#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::other_edges {

// Finds many names in a text in one left-to-right pass: at each position the longest name that starts there
// (leftmost-longest), matches never overlapping. Built once, then shared read-only by any number of threads.
class NameMatcher {
 public:
  explicit NameMatcher(std::span<const std::string_view> patterns);

  // Calls `on_match(pattern number, start, end)` for each non-overlapping leftmost-longest match; the scan
  // resumes after every match, whether the caller keeps it or not.
  template <typename OnMatch>
  void scan(std::string_view text, OnMatch on_match) const {
    std::size_t i = 0;
    while (i < text.size()) {
      std::uint32_t node = 0;
      std::int64_t best_pattern = -1;
      std::size_t best_end = 0;
      for (std::size_t j = i; j < text.size(); ++j) {
        const auto next = edges_.find(key(node, static_cast<unsigned char>(text[j])));
        if (next == edges_.end()) break;
        node = next->second;
        if (terminal_[node] >= 0) {
          best_pattern = terminal_[node];
          best_end = j + 1;
        }
      }
      if (best_pattern < 0) {
        ++i;
        continue;
      }
      on_match(static_cast<std::size_t>(best_pattern), i, best_end);
      i = best_end;
    }
  }

 private:
  static std::uint64_t key(std::uint32_t node, unsigned char byte) { return (std::uint64_t{node} << 8) | byte; }

  hashing::FlatHashMap<std::uint64_t, std::uint32_t> edges_;  // (node, byte) -> child node
  std::vector<std::int64_t> terminal_;                        // node -> pattern number ending there, or -1
};

}  // namespace vantrel::ingest::other_edges
