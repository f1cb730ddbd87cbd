/*
 * Turns one object literal into function records by a depth-first walk of its direct members in
 * source order. A method or function value yields a record at once, while a nested literal sends
 * the walk back into the same entry function with its key added to the scope path. All levels
 * append to one output vector, so records from a nested literal land between those of its
 * neighbours.
 */
#include "parsers/typescript/typescript_object_members.hpp"

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/typescript/typescript_function_info.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

// The name a member's key gives it: a plain property name only.
std::optional<std::string_view> member_name(TSNode key, const TsContext& context) {
  if (ts_node_is_null(key) || !is_kind(key, context.k.property_identifier)) return std::nullopt;
  return node_text(key, context.source);
}

}  // namespace

void object_member_functions(TSNode object, TsContext& context, const std::vector<std::string>& scopes,
                             std::span<const NodeId> skip, std::vector<ParsedFunction>& functions) {
  const TsSymbols& k = context.k;
  // Nested object literals recurse; the bound keeps a hostile file from exhausting the thread's stack.
  const OpenDefinition open(context, object);
  // A literal refused here adds no records, but the caller's loop goes on with its next member.
  if (!open.entered()) return;
  for_each_child(object, [&](TSNode member) {
    if (is_kind(member, k.method_definition)) {
      const std::optional<std::string_view> name = member_name(ts_node_child_by_field_id(member, k.field_name), context);
      if (name) functions.push_back(scoped_function_info(member, context, scopes, 0, *name, skip));
      return;
    }
    // Shorthand members (`{ run }`) and spreads are not pairs, so they end here.
    if (!is_kind(member, k.pair)) return;
    const std::optional<std::string_view> name = member_name(ts_node_child_by_field_id(member, k.field_key), context);
    const TSNode raw_value = ts_node_child_by_field_id(member, k.field_value);
    // An unusable key drops the whole value: in `{ 'a': { b() {} } }`, `b` gets no record either.
    if (!name || ts_node_is_null(raw_value)) return;
    const TSNode value = unwrap_expression(raw_value, k);
    if (is_function_value(value, k)) {
      functions.push_back(scoped_function_info(value, context, scopes, 0, *name, skip));
    } else if (is_kind(value, k.object)) {
      // The copy keeps this key out of later siblings' scopes: with scopes `{api}`, `{ users: {
      // get() {} }, ping() {} }` records `get` under `{api, users}` and `ping` under `{api}`.
      std::vector<std::string> inner = scopes;
      inner.emplace_back(*name);
      object_member_functions(value, context, inner, skip, functions);
    }
  });
}

}  // namespace vantrel::ingest::typescript
