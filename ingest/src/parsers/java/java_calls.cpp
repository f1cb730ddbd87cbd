#include "parsers/java/java_calls.hpp"

#include <string>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::java {
namespace {

void add_invocation(const JavaSymbols& k, TSNode call, std::string_view source, std::vector<CallSite>& calls) {
  const TSNode name = ts_node_child_by_field_id(call, k.field_name);
  if (ts_node_is_null(name)) return;
  const std::uint32_t line = ts_node_start_point(call).row + 1;
  const std::string_view method = node_text(name, source);
  const TSNode object = ts_node_child_by_field_id(call, k.field_object);
  if (ts_node_is_null(object)) {
    calls.emplace_back(std::string(method), line);
    return;
  }
  std::string_view receiver = node_text(object, source);
  const std::size_t dot = receiver.rfind('.');
  if (dot != std::string_view::npos) receiver.remove_prefix(dot + 1);
  if (receiver == "this" || receiver == "super") {
    calls.emplace_back(std::string(method), line);
    return;
  }
  std::string target;
  target.reserve(receiver.size() + 1 + method.size());
  target.append(receiver).append(".").append(method);
  calls.emplace_back(std::move(target), line);
}

}  // namespace

void collect_java_calls(const JavaSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls) {
  walk_subtree(node, [&](TSNode visited) {
    const TSSymbol kind = ts_node_symbol(visited);
    if ((kind == k.method_declaration || kind == k.constructor_declaration) && !ts_node_eq(visited, node)) {
      return false;
    }
    if (kind == k.method_invocation) {
      add_invocation(k, visited, source, calls);
    } else if (kind == k.object_creation_expression) {
      const TSNode type = ts_node_child_by_field_id(visited, k.field_type);
      if (!ts_node_is_null(type)) {
        calls.emplace_back(std::string(node_text(type, source)), ts_node_start_point(visited).row + 1);
      }
    }
    return true;
  });
}

}  // namespace vantrel::ingest::java
