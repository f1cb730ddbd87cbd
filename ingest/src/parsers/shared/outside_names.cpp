/*
 * Marks the rows that function records span, then walks the syntax tree, pruning subtrees that lie
 * wholly on marked rows and collecting matching texts from the rest. Coverage goes by whole rows,
 * so a name sharing a line with a function is left out as well.
 */
#include "parsers/shared/outside_names.hpp"

#include <algorithm>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest {

std::vector<std::string> names_outside_functions(TSNode root, std::string_view source,
                                                 std::span<const ParsedFunction> functions,
                                                 std::span<const TSSymbol> kinds,
                                                 std::span<const TSSymbol> nameless) {
  // Rows (zero-based) that some function's lines cover.
  const std::uint32_t rows = ts_node_end_point(root).row + 1;
  std::vector<bool> covered(rows, false);
  for (const ParsedFunction& function : functions) {
    if (function.line_number == 0) continue;
    const std::uint32_t first = function.line_number - 1;
    const std::uint32_t last = std::min(function.end_line.value_or(function.line_number), rows) - 1;
    for (std::uint32_t row = first; row <= last && row < rows; ++row) covered[row] = true;
  }
  const auto all_covered = [&](TSNode node) {
    const std::uint32_t first = ts_node_start_point(node).row;
    const std::uint32_t last = ts_node_end_point(node).row;
    for (std::uint32_t row = first; row <= last; ++row) {
      if (row >= rows || !covered[row]) return false;
    }
    return true;
  };
  std::vector<std::string> names;
  walk_subtree(root, [&](TSNode node) {
    // A node partly on uncovered rows is still entered.
    if (all_covered(node)) return false;
    const TSSymbol kind = ts_node_symbol(node);
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
      names.emplace_back(node_text(node, source));
      return false;
    }
    return std::find(nameless.begin(), nameless.end(), kind) == nameless.end() || ts_node_has_error(node);
  });
  // std::unique drops adjacent duplicates, hence the sort first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vantrel::ingest
