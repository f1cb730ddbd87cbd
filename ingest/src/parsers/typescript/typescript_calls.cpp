#include "parsers/typescript/typescript_calls.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::typescript {
namespace {

// Receivers whose member calls are recorded by the member name alone.
bool is_ambient_receiver(std::string_view name) {
  return name == "this" || name == "super" || name == "window" || name == "console" || name == "document";
}

std::optional<std::string> member_call_target(TSNode member, const TsContext& context) {
  const TSNode property = ts_node_child_by_field_id(member, context.k.field_property);
  if (ts_node_is_null(property)) return std::nullopt;
  const std::string_view property_text = node_text(property, context.source);
  const TSNode object = ts_node_child_by_field_id(member, context.k.field_object);
  if (ts_node_is_null(object)) return std::string(property_text);
  std::string_view object_text = node_text(object, context.source);
  if (const std::size_t dot = object_text.rfind('.'); dot != std::string_view::npos) {
    object_text.remove_prefix(dot + 1);
  }
  if (is_ambient_receiver(object_text)) return std::string(property_text);
  std::string target;
  target.reserve(object_text.size() + 1 + property_text.size());
  target.append(object_text).append(".").append(property_text);
  return target;
}

std::optional<std::string> call_target(TSNode node, const TsContext& context) {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.call_expression) {
    if (ts_node_child_count(node) == 0) return std::nullopt;
    const TSNode callee = ts_node_child(node, 0);
    if (is_kind(callee, k.identifier)) return std::string(node_text(callee, context.source));
    if (is_kind(callee, k.member_expression)) return member_call_target(callee, context);
    return std::nullopt;
  }
  if (kind == k.new_expression) {
    const TSNode constructor = first_child_of(node, k.identifier);
    if (ts_node_is_null(constructor)) return std::nullopt;
    return std::string(node_text(constructor, context.source));
  }
  return std::nullopt;
}

}  // namespace

void collect_typescript_calls(TSNode body, const TsContext& context, std::vector<CallSite>& calls,
                              std::span<const NodeId> skip) {
  const TsSymbols& k = context.k;
  // The kinds of the nodes being walked, outermost first: whether an arrow function is entered depends on the
  // node it stands in.
  std::vector<TSSymbol> open;
  walk_subtree(
      body,
      [&](TSNode node) {
        const TSSymbol kind = ts_node_symbol(node);
        if (!open.empty()) {
          if (kind == k.function_declaration || kind == k.generator_function_declaration ||
              kind == k.method_definition) {
            return false;
          }
          if (kind == k.arrow_function && open.back() != k.arguments && open.back() != k.jsx_expression) {
            return false;
          }
          if (!skip.empty() && std::find(skip.begin(), skip.end(), node_id(node)) != skip.end()) return false;
        }
        if (kind == k.call_expression || kind == k.new_expression) {
          if (std::optional<std::string> target = call_target(node, context)) {
            calls.push_back({std::move(*target), ts_node_start_point(node).row + 1});
          }
        }
        open.push_back(kind);
        return true;
      },
      [&](TSNode) { open.pop_back(); });
}

}  // namespace vantrel::ingest::typescript
