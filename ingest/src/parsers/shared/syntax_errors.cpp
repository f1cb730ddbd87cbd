/*
 * Gathers the line spans of damaged parts of a syntax tree, then sorts and merges them. The walk
 * descends only where a node reports an error within it, so sound subtrees are passed over.
 */
#include "parsers/shared/syntax_errors.hpp"

#include <algorithm>
#include <utility>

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
  return joined_line_spans(std::move(regions));
}

std::vector<LineSpan> joined_line_spans(std::vector<LineSpan> spans) {
  std::ranges::sort(spans, {}, &LineSpan::first_line);
  std::vector<LineSpan> joined;
  for (const LineSpan& span : spans) {
    // The + 1 joins neighbours: 3-5 and 6-8 become 3-8, while 3-5 and 7-8 stay apart.
    if (!joined.empty() && span.first_line <= joined.back().last_line + 1) {
      // A span can lie inside the one before: 2-9 followed by 3-4 must keep 9.
      joined.back().last_line = std::max(joined.back().last_line, span.last_line);
    } else {
      joined.push_back(span);
    }
  }
  return joined;
}

}  // namespace vantrel::ingest
