/*
 * Resolves node kind names to symbol ids and uses such sets to measure branching in one walk,
 * where entering a branch node raises the depth and leaving it lowers it again.
 */
#include "parsers/shared/complexity_metrics.hpp"

#include <algorithm>

#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest {

NodeKindSet::NodeKindSet(const TSLanguage* language, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    const TSSymbol symbol =
        ts_language_symbol_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()), true);
    // Tree-sitter returns 0 for a name the grammar does not have.
    if (symbol != 0) symbols_.push_back(symbol);
  }
}

bool NodeKindSet::contains(TSSymbol symbol) const {
  return std::find(symbols_.begin(), symbols_.end(), symbol) != symbols_.end();
}

ComplexityMetrics complexity_metrics(TSNode body, const NodeKindSet& branch_kinds, const NodeKindSet& nested_kinds) {
  ComplexityMetrics metrics;
  std::uint32_t depth = 0;
  walk_subtree(
      body,
      [&](TSNode node) {
        const TSSymbol symbol = ts_node_symbol(node);
        if (nested_kinds.contains(symbol) && !ts_node_eq(node, body)) return false;
        if (branch_kinds.contains(symbol)) {
          ++metrics.branch_count;
          // A branch inside another gives a count of 2 and a nesting of 2; two side by side give 2
          // and 1.
          metrics.max_nesting = std::max(metrics.max_nesting, ++depth);
        }
        return true;
      },
      [&](TSNode node) {
        if (branch_kinds.contains(ts_node_symbol(node))) --depth;
      });
  return metrics;
}

}  // namespace vantrel::ingest
