#include "parsers/swift/swift_calls.hpp"

#include <string>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::swift {

void collect_swift_calls(const SwiftSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls) {
  walk_subtree(node, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    if (!is_kind(visited, k.call_expression)) return true;
    const TSNode callee = ts_node_named_child(visited, 0);
    if (ts_node_is_null(callee)) return true;
    std::string_view target = node_text(callee, source);
    if (const std::size_t dot = target.rfind('.'); dot != std::string_view::npos) target.remove_prefix(dot + 1);
    target = trim_unicode_space(target);
    if (!target.empty() && target.find_first_of(" (") == std::string_view::npos) {
      calls.emplace_back(std::string(target), ts_node_start_point(visited).row + 1);
    }
    return true;
  });
}

}  // namespace vantrel::ingest::swift
