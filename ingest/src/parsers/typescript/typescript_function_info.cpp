/*
 * Builds a ParsedFunction from a syntax node. typescript_function_info gathers the facts through
 * small readers, and scoped_function_info runs it first and then replaces the names with ones made
 * from the scope chain. Order matters inside the first: recursion is read from the calls already
 * collected, procedures from the docstring and the parameter count from the parameter list. The
 * readers of keywords and of the signature look at direct children, so tokens deeper in a body do
 * not count.
 */
#include "parsers/typescript/typescript_function_info.hpp"

#include <array>

#include "parsers/shared/annotations.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"
#include "parsers/typescript/typescript_calls.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

// A for-of loop is a "for_in_statement" in these grammars; "for_of_statement" never matches and stays for a
// grammar that spells it apart.
constexpr std::array<std::string_view, 9> kBranchKinds = {
    "if_statement", "while_statement", "for_statement", "for_in_statement",  "for_of_statement",
    "do_statement", "switch_case",     "catch_clause",  "ternary_expression"};
constexpr std::array<std::string_view, 4> kNestedDefinitionKinds = {
    "function_declaration", "arrow_function", "method_definition", "generator_function_declaration"};

// A TypeScript parameter: the first identifier before "=" names it; its annotation and default come from the
// children that follow.
std::optional<ParsedParameter> read_typed_parameter(TSNode parameter, const TsContext& context) {
  const TsSymbols& k = context.k;
  ParsedParameter result;
  bool named = false;
  bool after_equals = false;
  for_each_child(parameter, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    // The child right after `=` is taken as the default whatever its kind, so this test comes
    // before the others. `x: number = 5` gives name `x`, annotation `number` and default `5`.
    if (after_equals) {
      const std::string_view value = trim_unicode_space(node_text(child, context.source));
      if (!value.empty()) result.default_value = std::string(value);
      after_equals = false;
      return;
    }
    if (kind == k.equals && !ts_node_is_named(child)) {
      after_equals = true;
    } else if (kind == k.identifier && !named && !result.default_value) {
      // An identifier after "=" is the default value, never the name (a destructured parameter with a default).
      result.name = std::string(node_text(child, context.source));
      named = true;
    } else if (kind == k.type_annotation) {
      std::string_view text = node_text(child, context.source);
      while (text.starts_with(':')) text.remove_prefix(1);
      result.type_annotation = std::string(trim_unicode_space(text));
    }
  });
  // A destructured parameter has no identifier child of its own and ends here without a record.
  if (!named) return std::nullopt;
  return result;
}

// A bare identifier or a rest pattern is read here, and the typed forms go to
// read_typed_parameter. Other children give none, which is how the caller passes over commas and
// brackets.
std::optional<ParsedParameter> read_parameter(TSNode child, const TsContext& context) {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(child);
  if (kind == k.identifier) {
    ParsedParameter result;
    result.name = std::string(node_text(child, context.source));
    return result;
  }
  if (kind == k.rest_pattern) {
    // `...args` is stored as `args`, and the variadic kind carries what the dots said.
    std::string_view name = node_text(child, context.source);
    while (name.starts_with("...")) name.remove_prefix(3);
    name = trim_unicode_space(name);
    if (name.empty()) return std::nullopt;
    ParsedParameter result;
    result.name = std::string(name);
    result.kind = ParameterKind::variadic;
    return result;
  }
  if (kind == k.required_parameter || kind == k.optional_parameter) return read_typed_parameter(child, context);
  return std::nullopt;
}

bool read_is_async(TSNode node, const TsSymbols& k) {
  bool is_async = false;
  for_each_child(node, [&](TSNode child) {
    // Named children are passed over, and the scan ends at `async`, `function` or `(`, whichever
    // comes first as a direct child.
    if (ts_node_is_named(child)) return true;
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.async_keyword) {
      is_async = true;
      return false;
    }
    return kind != k.function_keyword && kind != k.open_paren;
  });
  return is_async;
}

// The header as written: every child before the body, comments included, joined by one space.
std::string read_signature(TSNode node, const TsContext& context) {
  std::string signature;
  // For `function f(a) {}` the children before the block give `function f (a)`, so the spacing can
  // differ from the source.
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, context.k.class_body) || is_kind(child, context.k.statement_block)) return false;
    if (!signature.empty()) signature.push_back(' ');
    signature.append(node_text(child, context.source));
    return true;
  });
  return signature;
}

bool has_static_token(TSNode node, const TsSymbols& k) {
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    // The assignment overwrites found at each child, and stopping at the first match keeps it
    // true. A method that is itself called static has that word as a named node and does not
    // match.
    found = !ts_node_is_named(child) && is_kind(child, k.static_keyword);
    return !found;
  });
  return found;
}

// The expression an arrow function returns when its body is no block; null otherwise.
TSNode arrow_expression_body(TSNode node, const TsSymbols& k) {
  if (!is_kind(node, k.arrow_function)) return TSNode{};
  const TSNode body = ts_node_child_by_field_id(node, k.field_body);
  if (ts_node_is_null(body) || is_kind(body, k.statement_block)) return TSNode{};
  return body;
}

}  // namespace

std::vector<ParsedParameter> typescript_parameters(TSNode node, const TsContext& context) {
  std::vector<ParsedParameter> parameters;
  const TSNode list = first_child_of(node, context.k.formal_parameters);
  if (ts_node_is_null(list)) return parameters;
  for_each_child(list, [&](TSNode child) {
    // Entries that read_parameter cannot name are dropped, so param_count is the number of
    // parameters recorded.
    if (auto parameter = read_parameter(child, context)) parameters.push_back(std::move(*parameter));
  });
  return parameters;
}

ParsedFunction typescript_function_info(TSNode node, const TsContext& context, bool is_method,
                                        std::optional<std::string_view> owner, std::span<const NodeId> skip) {
  const TsSymbols& k = context.k;
  ParsedFunction record;
  record.name = typescript_member_name(node, context);
  // Module `src/a`, owner `Foo` and name `run` give `src/a.Foo.run`; without an owner the middle
  // part is left out.
  record.qualified_name.append(context.module);
  if (owner) record.qualified_name.append(".").append(*owner);
  record.qualified_name.append(".").append(record.name);

  const TSNode body = typescript_body(node, k);
  if (has_static_token(node, k)) record.extra.set_flag("is_static", true);
  // Receiver types are passed on only for a method with an owner; otherwise they stay at their
  // defaults.
  const ReceiverTypes receivers =
      is_method && owner ? ReceiverTypes{*owner, context.class_parent} : ReceiverTypes{};
  if (!ts_node_is_null(body)) {
    ComplexityCount count(body, kBranchKinds, kNestedDefinitionKinds);
    // The count is handed to the collector along with the body, so its metrics are read after this
    // call returns.
    collect_typescript_calls(node, body, context, receivers, record.calls, record.function_refs, skip, &count);
    const ComplexityMetrics metrics = count.metrics();
    record.branch_count = metrics.branch_count;
    record.max_nesting = metrics.max_nesting;
  } else if (const TSNode expression = arrow_expression_body(node, k); !ts_node_is_null(expression)) {
    // An arrow function that returns an expression calls what the expression calls; it has no block to measure.
    collect_typescript_calls(node, expression, context, receivers, record.calls, record.function_refs, skip);
  }
  record.parameters = typescript_parameters(node, context);
  record.param_count = static_cast<std::uint32_t>(record.parameters.size());
  bool recursive = false;
  // Compares each call's target with the plain name, so the calls have to be collected by now.
  for (const CallSite& call : record.calls) recursive = recursive || call.target == record.name;
  record.is_recursive = recursive;
  record.docstring = jsdoc_docstring(node, context);
  if (record.docstring) record.procedures = procedure_names(*record.docstring);
  record.visibility = std::string(typescript_visibility(node, context));
  record.is_async = read_is_async(node, k);
  record.signature = read_signature(node, context);
  // Parameter annotations sit inside the parameter list, so a type_annotation that is a direct
  // child is the return type.
  if (const TSNode annotation = first_child_of(node, k.type_annotation); !ts_node_is_null(annotation)) {
    record.return_type = annotation_text(annotation, context);
  }
  if (auto type_parameters = child_text_unbracketed(node, context.source, "type_parameters")) {
    record.type_parameters = std::string(*type_parameters);
  }
  record.decorators = preceding_decorators(node, context);
  // Tree-sitter rows start at 0 and the record's lines at 1.
  record.line_number = ts_node_start_point(node).row + 1;
  record.end_line = ts_node_end_point(node).row + 1;
  record.file_path = std::string(context.file_path);
  record.is_method = is_method;
  return record;
}

ParsedFunction scoped_function_info(TSNode node, const TsContext& context, std::span<const std::string> scopes,
                                    std::uint32_t depth, std::string_view name, std::span<const NodeId> skip) {
  // Passing false and no owner makes this a plain function without receiver types; the two names
  // set by the call are overwritten below.
  ParsedFunction record = typescript_function_info(node, context, false, std::nullopt, skip);
  record.name = std::string(name);
  record.qualified_name = join_scoped_name(context.module, scopes, name);
  set_scope_props(record, context.module, scopes, depth);
  return record;
}

}  // namespace vantrel::ingest::typescript
