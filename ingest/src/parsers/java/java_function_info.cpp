#include "parsers/java/java_function_info.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "parsers/java/java_calls.hpp"
#include "parsers/java/java_readers.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::java {
namespace {

constexpr std::array<std::string_view, 8> kBranchKinds = {
    "if_statement", "while_statement", "for_statement", "enhanced_for_statement",
    "do_statement", "switch_label",    "catch_clause",  "ternary_expression"};
constexpr std::array<std::string_view, 3> kNestedDefinitionKinds = {"method_declaration", "constructor_declaration",
                                                                    "lambda_expression"};

// The parameters of a declaration's `formal_parameters` child `list` (null when it has none).
std::vector<ParsedParameter> parameters_of(const JavaSymbols& k, TSNode list, std::string_view source) {
  std::vector<ParsedParameter> parameters;
  if (ts_node_is_null(list)) return parameters;
  for_each_child(list, [&](TSNode parameter) {
    const bool spread = is_kind(parameter, k.spread_parameter);
    if (!spread && !is_kind(parameter, k.formal_parameter)) return;
    std::optional<std::string_view> name;
    std::optional<std::string_view> type;
    for_each_child(parameter, [&](TSNode child) {
      if (is_kind(child, k.identifier) && !name) name = node_text(child, source);
      // The grammar puts a variadic parameter's name inside a declarator (`String... names`).
      if (spread && is_kind(child, k.variable_declarator) && !name) name = java_identifier_text(k, child, source);
      if (std::string_view(ts_node_type(child)).find("type") != std::string_view::npos) {
        type = node_text(child, source);
      }
    });
    if (!name) return;
    ParsedParameter record;
    record.name = std::string(*name);
    if (type) record.type_annotation = std::string(*type);
    record.kind = spread ? ParameterKind::variadic : ParameterKind::positional;
    parameters.push_back(std::move(record));
  });
  return parameters;
}

// What a method's or constructor's declaration states outside its body, read in one pass over its children.
struct DeclarationParts {
  std::optional<std::string_view> name;  // the first identifier
  // The first stated type before the name; a constructor names itself first and has none.
  std::optional<std::string> return_type;
  std::optional<std::string_view> type_parameters;  // the first `type_parameters` child, unbracketed
  TSNode parameters{};                              // the first `formal_parameters` child
  TSNode body{};                                    // the first constructor body or block
  std::string signature;                            // the children before the body, joined by one blank
  JavaModifiers modifiers;
};

DeclarationParts declaration_parts(const JavaSymbols& k, TSNode node, std::string_view source) {
  DeclarationParts parts;
  bool type_parameters_seen = false;
  bool modifiers_seen = false;
  bool first_in_signature = true;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    const bool body = kind == k.constructor_body || kind == k.block;
    if (body && ts_node_is_null(parts.body)) parts.body = child;
    if (ts_node_is_null(parts.body)) {
      if (!first_in_signature) parts.signature += ' ';
      parts.signature += node_text(child, source);
      first_in_signature = false;
    }
    if (kind == k.identifier) {
      if (!parts.name) parts.name = node_text(child, source);
    } else if (!parts.name && !parts.return_type && k.is_type_kind(kind)) {
      parts.return_type = std::string(node_text(child, source));
    }
    if (kind == k.formal_parameters && ts_node_is_null(parts.parameters)) parts.parameters = child;
    if (kind == k.modifiers) {
      java_add_modifiers(k, child, source, !modifiers_seen, parts.modifiers);
      modifiers_seen = true;
    }
    if (!type_parameters_seen && std::string_view(ts_node_type(child)) == "type_parameters") {
      type_parameters_seen = true;
      parts.type_parameters = text_unbracketed(child, source);
    }
  });
  return parts;
}

// The types the field declarations of `body` state, read once per body.
const JavaLocalTypes& body_field_types(JavaContext& context, TSNode body) {
  const auto key = std::make_pair(body.id, ts_node_start_byte(body));
  if (const auto found = context.body_fields.find(key); found != context.body_fields.end()) return found->second;
  JavaLocalTypes fields;
  for_each_named_child(body, [&](TSNode member) {
    if (is_kind(member, context.k.field_declaration)) fields.add(context.k, member, context.source);
  });
  return context.body_fields.emplace(key, std::move(fields)).first->second;
}

}  // namespace

ParsedFunction java_function_info(JavaContext& context, TSNode holder, TSNode node, TSNode previous,
                                  std::string_view type_qualified_name, MadeTypes& made) {
  const JavaSymbols& k = context.k;
  const std::string_view source = context.source;
  DeclarationParts parts = declaration_parts(k, node, source);
  ParsedFunction function;
  function.name = std::string(parts.name.value_or("unknown"));
  function.qualified_name.append(type_qualified_name).append(".").append(function.name);
  JavaModifiers& modifiers = parts.modifiers;
  function.visibility = std::string(modifiers.visibility);
  function.signature = std::move(parts.signature);
  function.return_type = std::move(parts.return_type);
  if (parts.type_parameters) function.type_parameters = std::string(*parts.type_parameters);
  function.decorators = std::move(modifiers.annotations);
  function.docstring = java_doc_comment_after(k, previous, source);
  function.procedures = procedure_names(function.docstring.value_or(""));
  if (modifiers.is_static) function.extra.set_flag("is_static", true);
  if (modifiers.is_abstract) function.extra.set_flag("is_abstract", true);
  if (modifiers.is_native) {
    function.extra.set_flag("is_ffi", true);
    function.extra.set_text("ffi_kind", "jni");
  }
  const TSNode body = parts.body;
  if (!ts_node_is_null(body)) {
    // The fields of the class body the method stands in, then the parameters; a local of a field's name with
    // another type leaves the name without one. (The caller names that body: finding a node's parent descends
    // from the root again.)
    JavaLocalTypes locals(&body_field_types(context, holder));
    if (!ts_node_is_null(parts.parameters)) {
      for_each_named_child(parts.parameters, [&](TSNode p) { locals.add(k, p, source); });
    }
    ComplexityCount count(body, kBranchKinds, kNestedDefinitionKinds);
    const bool whole = !ts_node_has_error(body);
    if (whole) made.body = body;
    collect_java_calls(k, body, source, locals, function.calls, &count, whole ? &made.nodes : nullptr);
    const ComplexityMetrics metrics = count.metrics();
    function.branch_count = metrics.branch_count;
    function.max_nesting = metrics.max_nesting;
  }
  function.parameters = parameters_of(k, parts.parameters, source);
  function.param_count = static_cast<std::uint32_t>(function.parameters.size());
  bool recursive = false;
  // A constructor's call of its class's name is `this(...)`, which reaches another constructor: javac refuses
  // one that invokes itself.
  const bool constructor = is_kind(node, k.constructor_declaration);
  for (const CallSite& call : function.calls) {
    recursive = recursive || (!constructor && call.target == function.name);
  }
  function.is_recursive = recursive;
  function.is_method = true;
  function.file_path = std::string(context.file_path);
  function.line_number = line_of(node);
  function.end_line = end_line_of(node);
  return function;
}

}  // namespace vantrel::ingest::java
