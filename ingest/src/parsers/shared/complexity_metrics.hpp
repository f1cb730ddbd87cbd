#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel::ingest {

// A set of node kinds of one grammar, resolved from their names once so that walks compare numeric ids.
// Names the grammar lacks are left out.
class NodeKindSet {
 public:
  NodeKindSet(const TSLanguage* language, std::span<const std::string_view> names);
  bool contains(TSSymbol symbol) const;

 private:
  std::vector<TSSymbol> symbols_;
};

struct ComplexityMetrics {
  std::uint32_t branch_count = 0;
  std::uint32_t max_nesting = 0;
};

// Counts the branch nodes below `body` and the deepest nesting of branches inside branches, leaving out the
// subtrees of nested definitions (the body itself always counts, whatever its kind).
ComplexityMetrics complexity_metrics(TSNode body, const NodeKindSet& branch_kinds, const NodeKindSet& nested_kinds);

}  // namespace vantrel::ingest
