/*
 * Records in a GoScope the names that Go function bodies and parameter lists bind, each with the
 * byte range where it is visible and its type when one can be read. go_declare_locals picks a
 * helper by node kind, and the helpers ask the value-type functions for a type when the source
 * states none. Those lookups can read the scope being filled, and GoScope::find prefers the latest
 * entry, so binding nodes must be handed over in source order, outer before inner.
 */
#include "parsers/go/go_local_declarations.hpp"

#include <string>

#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::go {
namespace {

// Looks at unnamed tokens alone, so a named child whose text equals the token does not count; the
// walk stops at the first match.
bool has_token(TSNode node, std::string_view token, std::string_view source) {
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    if (ts_node_is_named(child) || node_text(child, source) != token) return true;
    found = true;
    return false;
  });
  return found;
}

// `a, b := x, y` pairs names with values; `a, b := f()` takes f's results in order.
void declare_assigned(TSNode names, TSNode values, std::uint32_t from, std::uint32_t to, const GoValueFacts& facts,
                      GoScope& scope) {
  const GoSymbols& k = GoSymbols::get();
  const std::uint32_t value_count = ts_node_is_null(values) ? 0 : ts_node_named_child_count(values);
  const std::uint32_t name_count = ts_node_named_child_count(names);
  // One value for several names means that the value supplies them all: in `v, err := open()` the
  // names at 0 and 1 ask for the call's results 0 and 1.
  const bool spread = value_count == 1 && name_count > 1;
  for (std::uint32_t i = 0; i < name_count; ++i) {
    const TSNode name = ts_node_named_child(names, i);
    // The index still advances past a skipped entry, which keeps later names paired with their own
    // values.
    if (!is_kind(name, k.identifier)) continue;
    std::optional<std::string> type;
    if (spread) {
      const TSNode call = ts_node_named_child(values, 0);
      // Forms such as `v, ok := m[key]` are no call, so their names stay without a type.
      if (is_kind(call, k.call_expression)) type = go_call_result_type(call, facts, from, i);
    } else if (i < value_count) {
      type = go_expression_type(ts_node_named_child(values, i), facts, from);
    }
    // A name of unknown type is declared all the same: it has to hide an outer variable of that
    // name, or a use would be given the outer one's type.
    scope.declare(node_text(name, facts.source), from, to, type.value_or(""));
  }
}

// Accepts a lone identifier or a node that has the names as direct children. Identifiers nested
// deeper, such as those in a constant's value, are not taken for names.
void declare_untyped(TSNode names, std::uint32_t from, std::uint32_t to, const GoValueFacts& facts, GoScope& scope) {
  const GoSymbols& k = GoSymbols::get();
  if (is_kind(names, k.identifier)) {
    scope.declare(node_text(names, facts.source), from, to, "");
    return;
  }
  for_each_child(names, [&](TSNode name) {
    if (is_kind(name, k.identifier)) scope.declare(node_text(name, facts.source), from, to, "");
  });
}

void declare_var_spec(TSNode spec, std::uint32_t to, const GoValueFacts& facts, GoScope& scope) {
  const GoSymbols& k = GoSymbols::get();
  const std::uint32_t from = ts_node_end_byte(spec);
  const TSNode type_node = ts_node_child_by_field_id(spec, k.field_type);
  const TSNode values = ts_node_child_by_field_id(spec, k.field_value);
  // With a stated type, as in `var a, b T`, this one type goes to all names of the spec.
  const std::string stated(ts_node_is_null(type_node) ? "" : go_type_name(type_node, facts.source).value_or(""));
  std::uint32_t position = 0;
  const std::uint32_t value_count = ts_node_is_null(values) ? 0 : ts_node_named_child_count(values);
  for_each_child(spec, [&](TSNode child) {
    if (!is_kind(child, k.identifier)) return;
    std::string type = stated;
    // The test is on the type node, not on the text read from it: a stated type that yields no
    // name leaves the variable untyped and is not replaced by the type of its value.
    if (ts_node_is_null(type_node) && position < value_count) {
      type = go_expression_type(ts_node_named_child(values, position), facts, from).value_or("");
    }
    // Counts names alone, so in `var a, b = x, y` the second name meets the value at position 1.
    ++position;
    scope.declare(node_text(child, facts.source), from, to, std::move(type));
  });
}

}  // namespace

void go_declare_parameters(TSNode list, std::string_view source, std::uint32_t from, std::uint32_t to,
                           GoScope& scope) {
  const GoSymbols& k = GoSymbols::get();
  for_each_child(list, [&](TSNode declaration) {
    if (!is_kind(declaration, k.parameter_declaration) && !is_kind(declaration, k.variadic_parameter_declaration)) {
      return;
    }
    const TSNode type_node = ts_node_child_by_field_id(declaration, k.field_type);
    // A variadic parameter is a slice, whose methods are none of its element type's.
    const bool variadic = is_kind(declaration, k.variadic_parameter_declaration);
    const std::string type(ts_node_is_null(type_node) || variadic ? "" : go_type_name(type_node, source).value_or(""));
    // `a, b T` is one declaration with two names, which share the type. An unnamed parameter such
    // as `T` has no identifier child and declares nothing.
    for_each_child(declaration, [&](TSNode child) {
      if (is_kind(child, k.identifier)) scope.declare(node_text(child, source), from, to, type);
    });
  });
}

void go_declare_locals(TSNode node, std::uint32_t scope_end, const GoValueFacts& facts, GoScope& scope) {
  const GoSymbols& k = GoSymbols::get();
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.short_var_declaration) {
    const TSNode names = ts_node_child_by_field_id(node, k.field_left);
    if (ts_node_is_null(names)) return;
    declare_assigned(names, ts_node_child_by_field_id(node, k.field_right), ts_node_end_byte(node),
                     scope_end, facts, scope);
  } else if (kind == k.var_spec) {
    declare_var_spec(node, scope_end, facts, scope);
  } else if (kind == k.const_spec) {
    // A local constant holds no value a method could be looked up on; it only hides outer names.
    declare_untyped(node, ts_node_end_byte(node), scope_end, facts, scope);
  } else if (kind == k.range_clause || kind == k.receive_statement) {
    const TSNode names = ts_node_child_by_field_id(node, k.field_left);
    // `for k, v = range m` assigns to variables that already exist; without ":=" there is no new
    // name to declare.
    if (ts_node_is_null(names) || !has_token(node, ":=", facts.source)) return;
    declare_untyped(names, ts_node_end_byte(node), scope_end, facts, scope);
  } else if (kind == k.type_switch_statement) {
    const TSNode names = ts_node_child_by_field_id(node, k.field_alias);
    if (ts_node_is_null(names)) return;
    // The switch is itself the scope of its alias, so visibility ends with this node and not at
    // scope_end, which belongs to a node further out.
    declare_untyped(names, ts_node_end_byte(names), ts_node_end_byte(node), facts, scope);
  } else if (kind == k.func_literal) {
    // The literal's parameters and named results are visible in the literal alone, so its own byte
    // range is used in place of scope_end.
    const std::uint32_t from = ts_node_start_byte(node);
    const std::uint32_t to = ts_node_end_byte(node);
    const TSNode parameters = ts_node_child_by_field_id(node, k.field_parameters);
    if (!ts_node_is_null(parameters)) go_declare_parameters(parameters, facts.source, from, to, scope);
    const TSNode result = ts_node_child_by_field_id(node, k.field_result);
    // A result is a parameter list when it is parenthesised, as in `(n int, err error)`; a bare
    // `error` has no name to declare.
    if (!ts_node_is_null(result) && is_kind(result, k.parameter_list)) {
      go_declare_parameters(result, facts.source, from, to, scope);
    }
  }
}

}  // namespace vantrel::ingest::go
