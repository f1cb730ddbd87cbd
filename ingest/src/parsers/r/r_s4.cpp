/*
 * Turns the S4 calls among the top-level statements into parse records. Each entry point takes a
 * statement's index, reads the call's arguments and appends to the lists of `context.result`; when
 * the name or function it needs is not found, it returns before anything is appended. A class
 * yields a class record and its slots as fields, a generic yields a function, and a method yields
 * a function plus a type relation. Class records, slot owners and relations all name the type as
 * module, dot, class name, so the three spellings must stay the same.
 */
#include "parsers/r/r_s4.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/r/r_functions.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::r {
namespace {

// R has no access keyword, so the leading dot decides: `.cache` is private, `cache` public.
std::string_view visibility_of(std::string_view name) { return name.starts_with('.') ? "private" : "public"; }

// The non-empty content of a string literal, else none.
std::optional<std::string_view> literal_name(const RContext& context, TSNode node) {
  const std::optional<std::string_view> value = r_string_value(context.k, node, context.source);
  // An empty name would give a qualified name that ends at its dot, so it counts as no name.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Finds the first argument that is itself a function literal; a name that refers to a function
// defined elsewhere does not count.
std::optional<TSNode> first_definition(const RContext& context, const std::vector<TSNode>& arguments) {
  for (TSNode argument : arguments) {
    if (is_kind(argument, context.k.function_definition)) return argument;
  }
  return std::nullopt;
}

// One field per named argument of `call` whose value is a string literal naming the slot's class.
void r_class_fields(RContext& context, TSNode call, const std::string& owner) {
  for (const auto& [name, value] : r_named_arguments(context.k, call, context.source)) {
    const std::optional<std::string_view> type = r_string_value(context.k, value, context.source);
    // A slot whose class is not written as a string literal is left out, and the remaining slots
    // are still read.
    if (!type) continue;
    ParsedField slot;
    slot.name = std::string(name);
    slot.qualified_name = owner + "." + slot.name;
    slot.owner = owner;
    slot.visibility = std::string(visibility_of(name));
    slot.file_path = std::string(context.file_path);
    slot.type = std::string(*type);
    // tree-sitter counts rows from 0 and the records count lines from 1. The line is that of the
    // slot's value, which may differ from the line of its name.
    slot.line_number = ts_node_start_point(value).row + 1;
    context.result.fields.push_back(std::move(slot));
  }
}

}  // namespace

void r_set_class(RContext& context, std::size_t index) {
  const RSymbols& k = context.k;
  const TSNode call = context.statements[index];
  const std::vector<TSNode> positional = r_positional_arguments(k, call);
  if (positional.empty()) return;
  const std::optional<std::string_view> name = literal_name(context, positional.front());
  if (!name) return;

  ParsedClass record;
  record.name = std::string(*name);
  record.qualified_name = std::string(context.module) + "." + record.name;
  record.kind = "struct";
  record.visibility = std::string(visibility_of(*name));
  record.file_path = std::string(context.file_path);
  record.line_number = ts_node_start_point(call).row + 1;
  record.end_line = ts_node_end_point(call).row + 1;
  record.docstring = r_docstring(context, index);
  // Copied before the record is moved away, since the slots below still need the class's qualified
  // name.
  const std::string owner = record.qualified_name;
  context.result.classes.push_back(std::move(record));

  // Starts at 1 because argument 0 is the class name. Unnamed arguments carry slots only as a call
  // spelled exactly `representation(...)`, as in `setClass("P", representation(x = "numeric"))`.
  for (std::size_t at = 1; at < positional.size(); ++at) {
    const TSNode argument = positional[at];
    if (!is_kind(argument, k.call)) continue;
    const TSNode callee = ts_node_child_by_field_id(argument, k.field_function);
    if (!ts_node_is_null(callee) && node_text(callee, context.source) == "representation") {
      r_class_fields(context, argument, owner);
    }
  }
  for (const auto& [argument_name, value] : r_named_arguments(k, call, context.source)) {
    // With a named argument the name already tells that slots follow, so the called function is
    // not checked: `slots = c(x = "numeric")` and `slots = list(x = "numeric")` give the same
    // field `x`.
    if ((argument_name == "slots" || argument_name == "representation") && is_kind(value, k.call)) {
      r_class_fields(context, value, owner);
    }
  }
}

void r_set_generic(RContext& context, std::size_t index) {
  const std::vector<TSNode> positional = r_positional_arguments(context.k, context.statements[index]);
  if (positional.empty()) return;
  const std::optional<std::string_view> name = literal_name(context, positional.front());
  const std::optional<TSNode> definition = first_definition(context, positional);
  // Both parts are required: a generic without a function literal among its positional arguments
  // leaves no function record.
  if (!name || !definition) return;
  context.result.functions.push_back(r_function_info(context, *name, *definition, index, std::nullopt));
}

void r_set_method(RContext& context, std::size_t index) {
  const std::vector<TSNode> positional = r_positional_arguments(context.k, context.statements[index]);
  if (positional.size() < 2) return;
  const std::optional<std::string_view> generic = literal_name(context, positional[0]);
  const std::optional<std::string_view> class_name = literal_name(context, positional[1]);
  const std::optional<TSNode> definition = first_definition(context, positional);
  if (!generic || !class_name || !definition) return;

  ParsedFunction method = r_function_info(context, *generic, *definition, index, *class_name);
  TypeRelation relation;
  // For class `Circle` in module `shapes` this gives `shapes.Circle`, the qualified name
  // `r_set_class` builds. The class need not have been recorded in this file.
  relation.type_name = std::string(context.module) + "." + std::string(*class_name);
  relation.kind = "inherent";
  // The relation takes a copy and the function list then takes the original; moving first would
  // leave the relation an emptied method.
  relation.methods.push_back(method);
  context.result.type_relations.push_back(std::move(relation));
  context.result.functions.push_back(std::move(method));
}

}  // namespace vantrel::ingest::r
