#include "builder/other_edges/name_matcher.hpp"

namespace vantrel::ingest::other_edges {

NameMatcher::NameMatcher(std::span<const std::string_view> patterns) : terminal_{-1} {
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    if (patterns[p].empty()) continue;  // an empty name would match everywhere
    std::uint32_t node = 0;
    for (const char c : patterns[p]) {
      const auto [at, fresh] = edges_.try_emplace(key(node, static_cast<unsigned char>(c)),
                                                  static_cast<std::uint32_t>(terminal_.size()));
      if (fresh) terminal_.push_back(-1);
      node = at->second;
    }
    // A repeated pattern keeps its first number.
    if (terminal_[node] < 0) terminal_[node] = static_cast<std::int64_t>(p);
  }
}

}  // namespace vantrel::ingest::other_edges
