#include "parsers/go/go_function_refs.hpp"

#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::go {
namespace {

void add_value(TSNode value, const GoValueFacts& facts, std::vector<FunctionRef>& refs) {
  const GoSymbols& k = GoSymbols::get();
  const std::uint32_t at = ts_node_start_byte(value);
  if (is_kind(value, k.identifier)) {
    const std::string_view name = node_text(value, facts.source);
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
  if (ts_node_is_null(field) || !is_kind(operand, k.identifier)) return;
  const GoLocal* local = facts.scope->find(node_text(operand, facts.source), at);
  const std::string_view method = node_text(field, facts.source);
  if (local == nullptr ||
      !facts.file.methods.contains(std::pair<std::string_view, std::string_view>(local->type, method))) {
    return;
  }
  refs.push_back({std::string(method), start_line(value), RefTarget::method});
}

void add_each_named_child(TSNode list, const GoValueFacts& facts, std::vector<FunctionRef>& refs) {
  const std::uint32_t count = ts_node_named_child_count(list);
  for (std::uint32_t i = 0; i < count; ++i) add_value(ts_node_named_child(list, i), facts, refs);
}

// An expression list holds the values; a single value may stand without one.
void add_values(TSNode values, const GoValueFacts& facts, std::vector<FunctionRef>& refs) {
  if (ts_node_is_null(values)) return;
  if (is_kind(values, GoSymbols::get().expression_list)) {
    add_each_named_child(values, facts, refs);
  } else {
    add_value(values, facts, refs);
  }
}

// The value of a composite literal's element: `{run}` and `{"a": run}` hold `run`; a key is never a value.
void add_literal_values(TSNode literal, const GoValueFacts& facts, std::vector<FunctionRef>& refs) {
  const GoSymbols& k = GoSymbols::get();
  const std::uint32_t count = ts_node_named_child_count(literal);
  for (std::uint32_t i = 0; i < count; ++i) {
    TSNode element = ts_node_named_child(literal, i);
    if (is_kind(element, k.keyed_element)) {
      const std::uint32_t parts = ts_node_named_child_count(element);
      if (parts == 0) continue;
      element = ts_node_named_child(element, parts - 1);
    }
    if (is_kind(element, k.literal_element) && ts_node_named_child_count(element) == 1) {
      add_value(ts_node_named_child(element, 0), facts, refs);
    }
  }
}

}  // namespace

void add_go_function_refs(TSNode node, const GoValueFacts& facts, std::vector<FunctionRef>& refs) {
  const GoSymbols& k = GoSymbols::get();
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.argument_list) {
    add_each_named_child(node, facts, refs);
  } else if (kind == k.literal_value) {
    add_literal_values(node, facts, refs);
  } else if (kind == k.assignment_statement || kind == k.short_var_declaration) {
    add_values(ts_node_child_by_field_id(node, k.field_right), facts, refs);
  } else if (kind == k.var_spec) {
    add_values(ts_node_child_by_field_id(node, k.field_value), facts, refs);
  } else if (kind == k.return_statement && ts_node_named_child_count(node) > 0) {
    add_values(ts_node_named_child(node, 0), facts, refs);
  }
}

}  // namespace vantrel::ingest::go
