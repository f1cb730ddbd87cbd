/*
 * Finds functions that are mentioned as values and appends a reference for each. The entry point
 * sorts nodes by kind and picks out the value positions, and the helpers unwrap lists and literal
 * elements until single expressions reach add_value, which decides what is meant. Names bound in
 * the function take precedence over the file's types, functions and imports, so the lookups are
 * made at the byte offset of the value. References come out in source order for each node and may
 * repeat.
 */
#include "parsers/go/go_function_refs.hpp"

#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::go {
namespace {

// The type a method expression names before its method: `T` and `(*T)` for a type of the file, `pkg.T` and
// `(*pkg.T)` for a package the file imports, as written without the pointer mark; none for anything else.
std::optional<std::string_view> method_expression_type(TSNode operand, const GoValueFacts& facts,
                                                       const GoTypeQualifier& types, std::uint32_t at) {
  const GoSymbols& k = GoSymbols::get();
  // In "(*T).M" the operand is parsed as a dereference inside parentheses. The star is checked
  // because other unary operators, such as "&", share the node kind. Afterwards the operand is T
  // or pkg.T, so both spellings continue on the same path as the form without a pointer.
  if (is_kind(operand, k.parenthesized_expression) && ts_node_named_child_count(operand) == 1) {
    const TSNode inner = ts_node_named_child(operand, 0);
    if (!is_kind(inner, k.unary_expression) || !node_text(inner, facts.source).starts_with('*')) return std::nullopt;
    operand = ts_node_child_by_field_id(inner, k.field_operand);
  }
  if (is_kind(operand, k.identifier)) {
    const std::string_view name = node_text(operand, facts.source);
    // A local variable may have the same name as a type; then "T.M" is a selector on that variable
    // and not a method expression.
    if (facts.scope->find(name, at) != nullptr || !facts.file.type_names.contains(name)) return std::nullopt;
    return name;
  }
  if (!is_kind(operand, k.selector_expression)) return std::nullopt;
  const TSNode head = ts_node_child_by_field_id(operand, k.field_operand);
  if (!is_kind(head, k.identifier) || facts.scope->find(node_text(head, facts.source), at) != nullptr ||
      !types.binds_package(node_text(head, facts.source))) {
    return std::nullopt;
  }
  return node_text(operand, facts.source);
}

void add_value(TSNode value, const GoValueFacts& facts, const GoTypeQualifier& types, std::vector<FunctionRef>& refs) {
  const GoSymbols& k = GoSymbols::get();
  // Taken from the whole expression before any type arguments are removed, so each lookup below
  // uses one position.
  const std::uint32_t at = ts_node_start_byte(value);
  value = go_instantiated_function(value, facts, types, at);
  if (is_kind(value, k.identifier)) {
    const std::string_view name = node_text(value, facts.source);
    // The name is not checked against the file's own functions, because a function may be declared
    // in another file of the same package. What is known to be something else is excluded instead.
    if (facts.scope->find(name, at) != nullptr || facts.file.type_names.contains(name) ||
        facts.file.variables.contains(name)) {
      return;
    }
    refs.push_back({std::string(name), start_line(value), RefTarget::function});
    return;
  }
  if (!is_kind(value, k.selector_expression)) return;
  const TSNode operand = ts_node_child_by_field_id(value, k.field_operand);
  const TSNode field = ts_node_child_by_field_id(value, k.field_field);
  if (ts_node_is_null(field)) return;
  const std::string_view member = node_text(field, facts.source);
  // A method expression and a function of an imported package are written by their qualified names: only the
  // function that carries that name is meant, and a same-named function elsewhere is not.
  if (const auto type = method_expression_type(operand, facts, types, at)) {
    refs.push_back({types.qualify(*type).append(".").append(member), start_line(value), RefTarget::method, true});
    return;
  }
  if (!is_kind(operand, k.identifier)) return;
  const std::string_view head = node_text(operand, facts.source);
  const GoLocal* local = facts.scope->find(head, at);
  // A local that has the name of an import hides it, so the package reading requires that no local
  // was found.
  if (local == nullptr && types.binds_package(head)) {
    refs.push_back({types.qualify(node_text(value, facts.source)), start_line(value), RefTarget::function, true});
    return;
  }
  const std::string_view method = member;
  // With c bound to type Counter, "c.Bump" is recorded if the pair (Counter, Bump) is among the
  // file's methods. If Bump is a field, or the local's type is not known, the pair is absent and
  // nothing is added. An operand that is not a local, such as a package-level variable, also ends
  // here.
  if (local == nullptr ||
      !facts.file.methods.contains(std::pair<std::string_view, std::string_view>(local->type, method))) {
    return;
  }
  refs.push_back({std::string(method), start_line(value), RefTarget::method});
}

void add_each_named_child(TSNode list, const GoValueFacts& facts, const GoTypeQualifier& types,
                          std::vector<FunctionRef>& refs) {
  const std::uint32_t count = ts_node_named_child_count(list);
  // Kinds that add_value does not recognise add nothing. In "f(g(x))" the argument "g(x)" is a
  // call, so g is not reported as a value; x belongs to the inner argument list, a node of its
  // own.
  for (std::uint32_t i = 0; i < count; ++i) add_value(ts_node_named_child(list, i), facts, types, refs);
}

// An expression list holds the values; a single value may stand without one.
void add_values(TSNode values, const GoValueFacts& facts, const GoTypeQualifier& types,
                std::vector<FunctionRef>& refs) {
  if (ts_node_is_null(values)) return;
  if (is_kind(values, GoSymbols::get().expression_list)) {
    add_each_named_child(values, facts, types, refs);
  } else {
    add_value(values, facts, types, refs);
  }
}

// The value of a composite literal's element: `{run}` and `{"a": run}` hold `run`; a key is never a value.
void add_literal_values(TSNode literal, const GoValueFacts& facts, const GoTypeQualifier& types,
                        std::vector<FunctionRef>& refs) {
  const GoSymbols& k = GoSymbols::get();
  const std::uint32_t count = ts_node_named_child_count(literal);
  for (std::uint32_t i = 0; i < count; ++i) {
    TSNode element = ts_node_named_child(literal, i);
    if (is_kind(element, k.keyed_element)) {
      const std::uint32_t parts = ts_node_named_child_count(element);
      if (parts == 0) continue;
      // The value is the last named child: in {"a": run} there are two parts and index 1 is taken.
      // Reading the key as well would report the field name in "{Run: run}" as a function.
      element = ts_node_named_child(element, parts - 1);
    }
    // A nested literal such as {{run}} adds nothing at the outer level, since its element is again
    // a literal value, which is handled when that inner node is offered.
    if (is_kind(element, k.literal_element) && ts_node_named_child_count(element) == 1) {
      add_value(ts_node_named_child(element, 0), facts, types, refs);
    }
  }
}

}  // namespace

TSNode go_instantiated_function(TSNode expression, const GoValueFacts& facts, const GoTypeQualifier& types,
                                std::uint32_t at) {
  const GoSymbols& k = GoSymbols::get();
  // "NewSet[int]" and "table[i]" have the same node kind, so what the operand names has to decide
  // between instantiation and indexing.
  if (!is_kind(expression, k.index_expression)) return expression;
  const TSNode operand = ts_node_child_by_field_id(expression, k.field_operand);
  if (is_kind(operand, k.identifier)) {
    const std::string_view name = node_text(operand, facts.source);
    // The results table serves as the list of known functions. A name missing from it leaves the
    // index expression whole, and add_value then ignores it.
    return facts.scope->find(name, at) == nullptr && facts.file.results.contains(name) ? operand : expression;
  }
  if (!is_kind(operand, k.selector_expression)) return expression;
  const TSNode head = ts_node_child_by_field_id(operand, k.field_operand);
  if (!is_kind(head, k.identifier)) return expression;
  const std::string_view package = node_text(head, facts.source);
  // For a package member the import binding is the whole test, with the same rule that a local of
  // that name hides the package.
  return facts.scope->find(package, at) == nullptr && types.binds_package(package) ? operand : expression;
}

void add_go_function_refs(TSNode node, const GoValueFacts& facts, const GoTypeQualifier& types,
                          std::vector<FunctionRef>& refs) {
  const GoSymbols& k = GoSymbols::get();
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.argument_list) {
    add_each_named_child(node, facts, types, refs);
  } else if (kind == k.literal_value) {
    add_literal_values(node, facts, types, refs);
  } else if (kind == k.assignment_statement || kind == k.short_var_declaration) {
    // The left side holds targets, not values, so "h.run = start" can report start but never
    // h.run.
    add_values(ts_node_child_by_field_id(node, k.field_right), facts, types, refs);
  } else if (kind == k.var_spec) {
    add_values(ts_node_child_by_field_id(node, k.field_value), facts, types, refs);
  } else if (kind == k.return_statement && ts_node_named_child_count(node) > 0) {
    add_values(ts_node_named_child(node, 0), facts, types, refs);
  }
}

}  // namespace vantrel::ingest::go
