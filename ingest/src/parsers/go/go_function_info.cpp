/*
 * Assembles the complete record of one function or method from its syntax node. The header comes
 * first: names, signature, positions, parameters and result. If there is a body, a scope is filled
 * with the names the header binds and then handed to the call walk, which supplies calls, function
 * references and complexity figures. The recursion flag is derived from the collected calls, so it
 * has to be computed after the walk, and the procedures come from the doc comment.
 */
#include "parsers/go/go_function_info.hpp"

#include <algorithm>

#include "parsers/go/go_calls.hpp"
#include "parsers/go/go_file_facts.hpp"
#include "parsers/go/go_local_declarations.hpp"
#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::go {
namespace {

// Every child before the body, tokens included, joined by one space: "func (s *Server) Start (ctx T) error".
std::string read_signature(TSNode node, std::string_view source) {
  const GoSymbols& k = GoSymbols::get();
  std::string signature;
  bool first = true;
  for_each_child(node, [&](TSNode child) {
    // The walk ends at the body; a declaration without one contributes all of its children.
    if (is_kind(child, k.block)) return false;
    if (!first) signature.push_back(' ');
    signature.append(node_text(child, source));
    first = false;
    return true;
  });
  return signature;
}

}  // namespace

void go_parameters(TSNode list, std::string_view source, bool receiver, std::vector<ParsedParameter>& parameters) {
  const GoSymbols& k = GoSymbols::get();
  for_each_child(list, [&](TSNode declaration) {
    ParameterKind kind;
    if (is_kind(declaration, k.parameter_declaration)) {
      // The receiver flag overrides the form of the declaration, so the entries of a receiver list
      // can later be left out of the parameter count.
      kind = receiver ? ParameterKind::receiver : ParameterKind::positional;
    } else if (is_kind(declaration, k.variadic_parameter_declaration)) {
      kind = receiver ? ParameterKind::receiver : ParameterKind::variadic;
    } else {
      return;
    }
    // Marks where this declaration's entries begin, because the vector may already hold the
    // receiver or earlier parameters. With one entry present, "a, b int" fills indexes 1 and 2,
    // and the loop at the end gives just those two the type "int".
    const std::size_t first_name = parameters.size();
    std::optional<std::string_view> type;
    for_each_child(declaration, [&](TSNode child) {
      if (is_kind(child, k.identifier)) {
        ParsedParameter parameter;
        parameter.name = std::string(node_text(child, source));
        parameter.kind = kind;
        parameters.push_back(std::move(parameter));
      } else if (std::string_view(ts_node_type(child)).find("type") != std::string_view::npos) {
        type = node_text(child, source);  // a later type replaces an earlier one
      }
    });
    // No name was added, so this is a bare type as in "func(int, error)". One "_" entry keeps the
    // parameter count right.
    if (parameters.size() == first_name) {
      if (!type) return;
      parameters.push_back(ParsedParameter{"_", std::string(*type), std::nullopt, kind});
      return;
    }
    if (!type) return;
    for (std::size_t i = first_name; i < parameters.size(); ++i) parameters[i].type_annotation = std::string(*type);
  });
}

ParsedFunction go_function_info(TSNode node, const GoFileContext& context, bool is_method,
                                std::optional<std::string_view> receiver_type) {
  const GoSymbols& k = GoSymbols::get();
  const std::string_view source = context.source;
  const std::string_view module = context.module;
  const std::string_view file_path = context.file_path;
  ParsedFunction function;
  function.name = std::string(go_name_child(node, source, k.identifier).value_or("unknown"));
  // The sum counts the module, an optional dot and receiver, a dot and the name. For
  // "main/cmd/server.Server.Start" that is 15 + 7 + 1 + 5 = 28, the exact length, so the appends
  // need no further allocation.
  function.qualified_name.reserve(module.size() + (receiver_type ? receiver_type->size() + 1 : 0) + 1 +
                                  function.name.size());
  function.qualified_name.append(module);
  if (receiver_type) function.qualified_name.append(".").append(*receiver_type);
  function.qualified_name.append(".").append(function.name);
  function.visibility = std::string(go_visibility(function.name));
  function.signature = read_signature(node, source);
  function.file_path = std::string(file_path);
  function.line_number = start_line(node);
  function.end_line = end_line(node);
  function.is_method = is_method;

  const TSNode receiver = ts_node_child_by_field_id(node, k.field_receiver);
  // The receiver goes in first, so it precedes the ordinary parameters in the list.
  if (!ts_node_is_null(receiver)) go_parameters(receiver, source, true, function.parameters);
  const TSNode parameters = ts_node_child_by_field_id(node, k.field_parameters);
  if (!ts_node_is_null(parameters)) go_parameters(parameters, source, false, function.parameters);
  // For "func (s *Server) Start(a, b int)" the list has three entries and the count is 2.
  function.param_count = static_cast<std::uint32_t>(
      std::count_if(function.parameters.begin(), function.parameters.end(),
                    [](const ParsedParameter& p) { return p.kind != ParameterKind::receiver; }));

  const TSNode result = ts_node_child_by_field_id(node, k.field_result);
  // The result is kept as written, parentheses and result names included, unlike the reduced names
  // in GoFileTypes.
  if (!ts_node_is_null(result)) function.return_type = std::string(node_text(result, source));
  if (const auto type_parameters = child_text_unbracketed(node, source, "type_parameter_list")) {
    function.type_parameters = std::string(*type_parameters);
  }

  const TSNode body = first_child_of(node, k.block);
  // Go allows a declaration without a body. Its call list then stays empty, and the recursion test
  // below yields false.
  if (!ts_node_is_null(body)) {
    GoScope scope;
    // Receiver, parameters and named results are bound over the byte range of the whole body. They
    // must be in the scope before the walk, or a parameter that shares its name with a package
    // function or an import would be taken for that function or package.
    const std::uint32_t from = ts_node_start_byte(body);
    const std::uint32_t to = ts_node_end_byte(body);
    if (!ts_node_is_null(receiver)) go_declare_parameters(receiver, source, from, to, scope);
    if (!ts_node_is_null(parameters)) go_declare_parameters(parameters, source, from, to, scope);
    // Results can have names only in a parenthesised list; a single bare type binds nothing.
    if (!ts_node_is_null(result) && is_kind(result, k.parameter_list)) {
      go_declare_parameters(result, source, from, to, scope);
    }
    // The facts hold the address of the same scope that the walk is given, so the two must refer
    // to one object that lives until the walk is done.
    const GoValueFacts facts{source, context.types, &scope};
    const GoTypeQualifier types(module, context.bindings);
    const ComplexityMetrics metrics =
        collect_go_calls(body, facts, scope, types, function.calls, function.function_refs);
    sort_unique_refs(function.function_refs);
    function.branch_count = metrics.branch_count;
    function.max_nesting = metrics.max_nesting;
  }
  // Only a bare call of the name counts: a method calling itself through its receiver has a dotted target.
  function.is_recursive = std::any_of(function.calls.begin(), function.calls.end(),
                                      [&](const CallSite& call) { return call.target == function.name; });

  function.docstring = go_doc_comment(node, source);
  // Procedures are read from the doc comment text, so a function without one has none.
  if (function.docstring) function.procedures = procedure_names(*function.docstring);
  return function;
}

}  // namespace vantrel::ingest::go
