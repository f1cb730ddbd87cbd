/*
 * Gathers the text below an element with an iterative cursor walk, then turns the collected text
 * into a bounded heading name.
 */
#include "parsers/html/html_element_text.hpp"

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"
#include "parsers/shared/white_space_runs.hpp"

namespace vantrel::ingest::html {
namespace {

constexpr std::size_t kTextBudget = 200;
constexpr std::size_t kNameBytes = 100;

}  // namespace

void collect_element_text(const HtmlSymbols& k, TSNode element, std::string_view source, std::string& buffer) {
  // The cursor walk keeps deep markup off the thread's stack and lets the walk end as soon as the budget is met.
  TreeCursor cursor(element);
  if (!cursor.first_child()) return;
  for (;;) {
    // Tested before each node, so the last text appended may run well past the budget. Bytes
    // already in the buffer on entry count too.
    if (buffer.size() > kTextBudget) return;
    const TSNode node = cursor.node();
    bool descend = false;
    if (ts_node_is_named(node)) {
      if (is_kind(node, k.text) || is_kind(node, k.raw_text)) buffer.append(node_text(node, source));
      descend = true;
    }
    if (descend && cursor.first_child()) continue;
    for (;;) {
      if (cursor.next_sibling()) break;
      if (!cursor.parent()) return;
      // Climbing back to the starting element ends the walk before its own siblings could be read.
      if (ts_node_eq(cursor.node(), element)) return;
    }
  }
}

std::string heading_name(std::string_view collected) {
  std::string name = collapse_white_space(collected);
  if (name.size() > kNameBytes) {
    // The cut keeps at most 100 bytes of whole characters; the ellipsis comes on top of that
    // limit.
    name.resize(utf8_prefix_within(name, kNameBytes).size());
    name.append("\u2026");
  }
  return name;
}

}  // namespace vantrel::ingest::html
