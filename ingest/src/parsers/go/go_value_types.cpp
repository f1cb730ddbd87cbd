/*
 * Infers the named type of a Go expression from the tables of a single file and the locals of the
 * enclosing function. The two public functions call each other: an expression that is a call asks
 * for the call's first result, and a method call asks for the type of the value it is called on,
 * so chains such as a.b().c are resolved from the innermost operand outwards. One unknown link
 * makes the whole chain unknown. Locals are consulted before the file's own names at each
 * identifier.
 */
#include "parsers/go/go_value_types.hpp"

#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::go {
namespace {

// An empty type string in the tables or scope means the type is not known; it becomes nullopt
// here, so callers have a single form of unknown to test.
std::optional<std::string> known(std::string_view type) {
  if (type.empty()) return std::nullopt;
  return std::string(type);
}

// A name in an expression is a local when the function binds it there; locals shadow the file's names.
bool is_local(std::string_view name, const GoValueFacts& facts, std::uint32_t at) {
  return facts.scope != nullptr && facts.scope->find(name, at) != nullptr;
}

}  // namespace

std::optional<std::string> go_call_result_type(TSNode call, const GoValueFacts& facts, std::uint32_t at,
                                               std::size_t index) {
  const GoSymbols& k = GoSymbols::get();
  const TSNode function = ts_node_child_by_field_id(call, k.field_function);
  if (ts_node_is_null(function)) return std::nullopt;
  if (is_kind(function, k.selector_expression)) {
    // A method of a type of the file, called on a value whose type is known.
    const TSNode operand = ts_node_child_by_field_id(function, k.field_operand);
    const TSNode field = ts_node_child_by_field_id(function, k.field_field);
    if (ts_node_is_null(operand) || ts_node_is_null(field)) return std::nullopt;
    // With s known to be a Store, s.Load() looks up the pair {"Store", "Load"}; an operand of
    // unknown type ends the search, since a method name alone could belong to several types.
    const std::optional<std::string> owner = go_expression_type(operand, facts, at);
    if (!owner) return std::nullopt;
    const auto results = facts.file.method_results.find(std::pair<std::string_view, std::string_view>{
        *owner, node_text(field, facts.source)});
    // The index check also covers a method recorded without results, where even index 0 is
    // unknown.
    if (results == facts.file.method_results.end() || index >= results->second.size()) return std::nullopt;
    return known(results->second[index]);
  }
  if (!is_kind(function, k.identifier)) return std::nullopt;
  const std::string_view name = node_text(function, facts.source);
  if (is_local(name, facts, at)) return std::nullopt;  // a call of a function value
  // new(T) and a conversion T(x) yield exactly one value, so they are considered for index 0 only.
  if (index == 0) {
    if (name == "new") {
      const TSNode arguments = ts_node_child_by_field_id(call, k.field_arguments);
      if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return std::nullopt;
      const auto type = go_type_name(ts_node_named_child(arguments, 0), facts.source);
      return type ? std::optional<std::string>(*type) : std::nullopt;
    }
    // A called name that is a type of the file is a conversion, and its result is that type
    // itself.
    if (facts.file.type_names.contains(name)) return std::string(name);
  }
  // What remains is a plain function: for f returning (Store, error), index 0 gives "Store", index
  // 1 "error" and index 2 is unknown.
  const auto results = facts.file.results.find(name);
  if (results == facts.file.results.end() || index >= results->second.size()) return std::nullopt;
  return known(results->second[index]);
}

std::optional<std::string> go_expression_type(TSNode expression, const GoValueFacts& facts, std::uint32_t at) {
  const GoSymbols& k = GoSymbols::get();
  const TSSymbol kind = ts_node_symbol(expression);
  if (kind == k.parenthesized_expression) {
    if (ts_node_named_child_count(expression) != 1) return std::nullopt;
    return go_expression_type(ts_node_named_child(expression, 0), facts, at);
  }
  if (kind == k.composite_literal) {
    const TSNode type = ts_node_child_by_field_id(expression, k.field_type);
    if (ts_node_is_null(type)) return std::nullopt;
    const auto name = go_type_name(type, facts.source);
    return name ? std::optional<std::string>(*name) : std::nullopt;
  }
  if (kind == k.unary_expression) {
    // Taking the address keeps the method set of the operand's type.
    const TSNode operand = ts_node_child_by_field_id(expression, k.field_operand);
    const TSNode operator_node = ts_node_child(expression, 0);
    // Other unary operators, such as the dereference in *p or the receive in <-ch, leave the type
    // unknown.
    if (ts_node_is_null(operand) || node_text(operator_node, facts.source) != "&") return std::nullopt;
    return go_expression_type(operand, facts, at);
  }
  // Used as a single value, a call stands for its first result.
  if (kind == k.call_expression) return go_call_result_type(expression, facts, at, 0);
  if (kind == k.identifier) {
    const std::string_view name = node_text(expression, facts.source);
    if (facts.scope != nullptr) {
      // A local found here ends the search even when its type is unknown; falling through would
      // give it the type of a package-level variable it shadows.
      if (const GoLocal* local = facts.scope->find(name, at)) return known(local->type);
    }
    const auto variable = facts.file.variables.find(name);
    if (variable == facts.file.variables.end()) return std::nullopt;
    return variable->second;
  }
  if (kind == k.selector_expression) {
    const TSNode operand = ts_node_child_by_field_id(expression, k.field_operand);
    const TSNode field = ts_node_child_by_field_id(expression, k.field_field);
    if (ts_node_is_null(operand) || ts_node_is_null(field)) return std::nullopt;
    const std::optional<std::string> owner = go_expression_type(operand, facts, at);
    if (!owner) return std::nullopt;
    // Fields are looked up in two steps, by the owner's type name and then by the field's name, so
    // an owner that is not a struct recorded for this file gives unknown.
    const auto fields = facts.file.fields.find(*owner);
    if (fields == facts.file.fields.end()) return std::nullopt;
    const auto type = fields->second.find(node_text(field, facts.source));
    if (type == fields->second.end()) return std::nullopt;
    return known(type->second);
  }
  return std::nullopt;
}

}  // namespace vantrel::ingest::go
