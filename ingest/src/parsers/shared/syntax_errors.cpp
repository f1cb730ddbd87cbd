#include "parsers/shared/syntax_errors.hpp"

#include <algorithm>

#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest {

std::vector<LineSpan> syntax_error_regions(TSNode root) {
  std::vector<LineSpan> regions;
  if (!ts_node_has_error(root)) return regions;
  const auto add = [&](TSNode region) { regions.push_back(LineSpan{start_line_of(region), last_line_of(region)}); };
  walk_subtree(root, [&](TSNode node) {
    if (ts_node_is_error(node)) {
      add(node);
      return false;
    }
    if (ts_node_is_missing(node)) {
      add(ts_node_parent(node));
      return false;
    }
    return ts_node_has_error(node);
  });
  std::ranges::sort(regions, {}, &LineSpan::first_line);
  std::vector<LineSpan> joined;
  for (const LineSpan& region : regions) {
    if (!joined.empty() && region.first_line <= joined.back().last_line + 1) {
      joined.back().last_line = std::max(joined.back().last_line, region.last_line);
    } else {
      joined.push_back(region);
    }
  }
  return joined;
}

}  // namespace vantrel::ingest
