#include "parsers/php/php_calls.hpp"

#include <string>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::php {
namespace {

bool is_call(const PhpSymbols& k, TSSymbol kind) {
  return kind == k.function_call_expression || kind == k.member_call_expression ||
         kind == k.nullsafe_member_call_expression || kind == k.scoped_call_expression;
}

std::string_view after_last(std::string_view text, std::string_view separator) {
  const std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + separator.size());
}


}  // namespace

void collect_php_calls(const PhpSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls) {
  walk_subtree(node, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    if (!is_call(k, ts_node_symbol(visited))) return true;
    TSNode callee = ts_node_child_by_field_id(visited, k.field_name);
    if (ts_node_is_null(callee)) callee = ts_node_child_by_field_id(visited, k.field_function);
    if (ts_node_is_null(callee)) callee = ts_node_named_child(visited, 0);
    if (ts_node_is_null(callee)) return true;
    const std::string_view target =
        after_last(trim_unicode_space(after_last(node_text(callee, source), "\\")), "::");
    if (!target.empty() && target.find_first_of(" (") == std::string_view::npos) {
      calls.emplace_back(std::string(target), ts_node_start_point(visited).row + 1);
    }
    return true;
  });
}

}  // namespace vantrel::ingest::php
