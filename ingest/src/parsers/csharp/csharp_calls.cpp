#include "parsers/csharp/csharp_calls.hpp"

#include <string>

#include "parsers/shared/argument_count.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::csharp {
namespace {

void add_invocation(const CSharpSymbols& k, TSNode call, std::string_view source, std::vector<CallSite>& calls) {
  if (ts_node_child_count(call) == 0) return;
  const TSNode callee = ts_node_child(call, 0);
  if (is_kind(callee, k.identifier)) {
    calls.emplace_back(std::string(node_text(callee, source)), start_line_of(call));
    return;
  }
  if (!is_kind(callee, k.member_access_expression)) return;
  const TSNode name = ts_node_child_by_field_id(callee, k.field_name);
  if (ts_node_is_null(name)) return;
  const std::string_view member = node_text(name, source);
  const TSNode expression = ts_node_child_by_field_id(callee, k.field_expression);
  if (ts_node_is_null(expression)) {
    calls.emplace_back(std::string(member), start_line_of(call));
    return;
  }
  std::string_view receiver = node_text(expression, source);
  if (const std::size_t dot = receiver.rfind('.'); dot != std::string_view::npos) receiver.remove_prefix(dot + 1);
  if (receiver == "this" || receiver == "base") {
    calls.emplace_back(std::string(member), start_line_of(call));
    return;
  }
  std::string target;
  target.reserve(receiver.size() + 1 + member.size());
  target.append(receiver).append(".").append(member);
  calls.emplace_back(std::move(target), start_line_of(call));
}

void add_creation(const CSharpSymbols& k, TSNode creation, std::string_view source, std::vector<CallSite>& calls) {
  for_each_child(creation, [&](TSNode child) {
    if (!is_kind(child, k.identifier) && !is_kind(child, k.generic_name)) return true;
    calls.emplace_back(std::string(node_text(child, source)), start_line_of(creation));
    return false;
  });
}

}  // namespace

void collect_csharp_calls(const CSharpSymbols& k, TSNode node, std::string_view source,
                          std::vector<CallSite>& calls) {
  walk_subtree(node, [&](TSNode visited) {
    const TSSymbol kind = ts_node_symbol(visited);
    if ((kind == k.method_declaration || kind == k.constructor_declaration || kind == k.local_function_statement) &&
        !ts_node_eq(visited, node)) {
      return false;
    }
    const std::size_t before = calls.size();
    if (kind == k.invocation_expression) {
      add_invocation(k, visited, source, calls);
    } else if (kind == k.object_creation_expression) {
      add_creation(k, visited, source, calls);
    }
    if (calls.size() != before) {
      calls.back().argument_count = argument_count(ts_node_child_by_field_id(visited, k.field_arguments));
    }
    return true;
  });
}

}  // namespace vantrel::ingest::csharp
