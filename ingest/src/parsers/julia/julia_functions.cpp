#include "parsers/julia/julia_functions.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "parsers/julia/julia_argument_kinds.hpp"
#include "parsers/julia/julia_syntax.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::julia {
namespace {

constexpr std::array<std::string_view, 6> kBranchKinds = {"if_statement",  "elseif_clause",   "ternary_expression",
                                                          "for_statement", "while_statement", "catch_clause"};
constexpr std::array<std::string_view, 4> kNestedDefinitionKinds = {"function_definition", "macro_definition",
                                                                    "arrow_function_expression", "do_clause"};

struct SignatureHead {
  TSNode call{};  // null unless the head is a call
  std::string_view name;
  std::optional<std::string_view> return_type;
  std::optional<std::string_view> where;
};

std::optional<SignatureHead> julia_signature_head(const JuliaSymbols& k, TSNode head, std::string_view source) {
  SignatureHead parsed;
  TSNode current = head;
  for (;;) {
    if (is_kind(current, k.where_expression) || is_kind(current, k.typed_expression)) {
      const TSNode second = julia_named_child(current, 1);
      if (!ts_node_is_null(second)) {
        (is_kind(current, k.where_expression) ? parsed.where : parsed.return_type) = node_text(second, source);
      }
      current = julia_named_child(current, 0);
      if (ts_node_is_null(current)) return std::nullopt;
    } else if (is_kind(current, k.identifier)) {
      parsed.name = node_text(current, source);
      return parsed;
    } else if (is_kind(current, k.call_expression)) {
      const TSNode callee = julia_named_child(current, 0);
      if (is_kind(callee, k.field_expression)) {
        const TSNode last = julia_last_named_child(callee);
        // `Base.$op(...)` in generated code names no method until the loop runs.
        if (ts_node_is_null(last) || is_kind(last, k.interpolation_expression)) return std::nullopt;
        // `Base.:(==)(a, b) = ...` adds a method to `==`: the quote is how the operator is written, not its name.
        parsed.name = julia_symbol_name(node_text(last, source));
      } else if (is_kind(callee, k.parametrized_type_expression)) {
        // A constructor of a parametric type, `Point{T}(x::T) where {T} = ...`: named by its type, and a
        // method added to another module's type, `Base.Array{T}(x) where {T} = ...`, by that type's own name
        // as `Base.show(...)` is by `show`.
        TSNode type = julia_named_child(callee, 0);
        if (is_kind(type, k.field_expression)) type = julia_last_named_child(type);
        if (!is_kind(type, k.identifier)) return std::nullopt;
        parsed.name = node_text(type, source);
      } else if (is_kind(callee, k.identifier)) {
        parsed.name = node_text(callee, source);
      } else {
        return std::nullopt;
      }
      parsed.call = current;
      return parsed;
    } else {
      return std::nullopt;
    }
  }
}

// `x` or `x::T` as a parameter's name and type.
void read_name_and_type(const JuliaSymbols& k, TSNode node, std::string_view source, ParsedParameter& parameter) {
  if (is_kind(node, k.typed_expression)) {
    const TSNode name = julia_named_child(node, 0);
    const TSNode type = julia_named_child(node, 1);
    if (!ts_node_is_null(name)) parameter.name = std::string(node_text(name, source));
    if (!ts_node_is_null(type)) parameter.type_annotation = std::string(node_text(type, source));
  } else if (!ts_node_is_null(node)) {
    parameter.name = std::string(node_text(node, source));
  }
}

// The parameters of a head's call form into `function`, with where its keyword parameters (after a `;`) begin.
void read_julia_parameters(const JuliaSymbols& k, TSNode call, std::string_view source, ParsedFunction& function) {
  std::vector<ParsedParameter>& parameters = function.parameters;
  const TSNode arguments = julia_child_of_kind(call, k.argument_list);
  if (ts_node_is_null(arguments)) return;
  for_each_child(arguments, [&](TSNode child) {
    if (!ts_node_is_named(child)) {
      if (!function.keywords_from && node_text(child, source) == ";") {
        function.keywords_from = static_cast<std::uint32_t>(parameters.size());
      }
      return;
    }
    ParsedParameter parameter;
    if (is_kind(child, k.identifier) || is_kind(child, k.typed_expression)) {
      read_name_and_type(k, child, source, parameter);
    } else if (is_kind(child, k.unary_typed_expression)) {
      // `::Type{T}`: a parameter of that type that the body does not name, in its place among the others.
      const TSNode type = julia_named_child(child, 0);
      if (!ts_node_is_null(type)) parameter.type_annotation = std::string(node_text(type, source));
    } else if (is_kind(child, k.splat_expression)) {
      const TSNode inner = julia_named_child(child, 0);
      if (ts_node_is_null(inner)) return;
      read_name_and_type(k, inner, source, parameter);
      parameter.kind = ParameterKind::variadic;
    } else if (is_kind(child, k.named_argument)) {
      const TSNode first = julia_named_child(child, 0);
      read_name_and_type(k, first, source, parameter);
      const TSNode last = julia_last_named_child(child);
      if (!ts_node_is_null(last) && !ts_node_eq(last, first) && !is_kind(last, k.operator_)) {
        parameter.default_value = std::string(node_text(last, source));
      }
    } else {
      return;
    }
    parameters.push_back(std::move(parameter));
  });
}

// Nested definitions own their calls; the enclosing function does not.
bool is_nested_definition(const JuliaSymbols& k, TSNode node) {
  return is_kind(node, k.function_definition) || is_kind(node, k.macro_definition) ||
         (is_kind(node, k.assignment) && is_short_function_definition(k, node));
}

// Visits the positional arguments of an argument list: those before a `;` that are not `name=value`.
template <typename Visit>
void for_each_positional_argument(const JuliaSymbols& k, TSNode arguments, std::string_view source, Visit visit) {
  bool keywords = false;
  for_each_child(arguments, [&](TSNode child) {
    if (!ts_node_is_named(child)) {
      keywords = keywords || node_text(child, source) == ";";
      return;
    }
    if (keywords || is_kind(child, k.named_argument) || is_kind(child, k.line_comment) ||
        is_kind(child, k.block_comment)) {
      return;
    }
    visit(child);
  });
}

// The positional arguments a call passes: those before a `;` that are not `name=value`, and a `do` block's
// function first. None when a splat or a generator leaves the number to the values.
std::optional<std::uint32_t> positional_arguments(const JuliaSymbols& k, TSNode call, std::string_view source) {
  const TSNode arguments = julia_child_of_kind(call, k.argument_list);
  if (ts_node_is_null(arguments)) return std::nullopt;
  // A `do` block is one more argument, the function passed first.
  std::uint32_t count = ts_node_is_null(julia_child_of_kind(call, k.do_clause)) ? 0 : 1;
  bool known = true;
  for_each_positional_argument(k, arguments, source, [&](TSNode child) {
    known = known && !is_kind(child, k.splat_expression) && !is_kind(child, k.for_clause) &&
            !is_kind(child, k.if_clause);
    ++count;
  });
  return known ? std::optional<std::uint32_t>(count) : std::nullopt;
}

// The kinds the caller's text states for the positional arguments (see julia_argument_kind), empty for every
// argument whose kind it does not tell; none at all when it tells none. A method a project adds to another
// module's function is reached through these types only, and they rule out the methods that cannot take them.
std::vector<std::string> stated_argument_types(const JuliaSymbols& k, TSNode call, std::string_view source,
                                               const JuliaCallerScope* scope) {
  std::vector<std::string> types;
  const TSNode arguments = julia_child_of_kind(call, k.argument_list);
  if (scope == nullptr || ts_node_is_null(arguments)) return types;
  bool any = false;
  // A `do` block is the function passed first, before the arguments the list writes.
  if (!ts_node_is_null(julia_child_of_kind(call, k.do_clause))) types.emplace_back();
  for_each_positional_argument(k, arguments, source, [&](TSNode child) {
    std::string type = julia_argument_kind(k, child, source, *scope);
    any = any || !type.empty();
    types.push_back(std::move(type));
  });
  if (!any) types.clear();
  return types;
}

void add_call(const JuliaSymbols& k, TSNode call, std::string_view source, std::vector<CallSite>& calls,
              const JuliaCallerScope* scope) {
  const TSNode callee = ts_node_child(call, 0);
  const std::uint32_t line = ts_node_start_point(call).row + 1;
  if (is_kind(callee, k.identifier)) {
    calls.emplace_back(std::string(node_text(callee, source)), line);
    calls.back().argument_count = positional_arguments(k, call, source);
    calls.back().argument_types = stated_argument_types(k, call, source, scope);
    return;
  }
  if (!is_kind(callee, k.field_expression)) return;
  const std::uint32_t count = ts_node_named_child_count(callee);
  if (count < 2) return;
  std::string_view receiver = node_text(ts_node_named_child(callee, count - 2), source);
  const std::string_view member = node_text(ts_node_named_child(callee, count - 1), source);
  if (const std::size_t dot = receiver.rfind('.'); dot != std::string_view::npos) receiver.remove_prefix(dot + 1);
  std::string target(receiver);
  target.push_back('.');
  target.append(member);
  calls.emplace_back(std::move(target), line);
  calls.back().argument_count = positional_arguments(k, call, source);
}

}  // namespace

void collect_julia_calls(const JuliaSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls,
                         const JuliaCallerScope* scope) {
  walk_subtree(node, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    if (!ts_node_eq(visited, node) && is_nested_definition(k, visited)) return false;
    if (ts_node_symbol(visited) == k.call_expression) add_call(k, visited, source, calls, scope);
    return true;
  });
}

std::optional<ParsedFunction> julia_function_info(const JuliaSymbols& k, TSNode definition, TSNode previous,
                                                  std::string_view source, std::string_view module,
                                                  std::string_view file_path) {
  std::optional<SignatureHead> head;
  std::string signature;
  std::vector<TSNode> body;
  if (is_kind(definition, k.function_definition)) {
    const TSNode sig = julia_child_of_kind(definition, k.signature);
    if (ts_node_is_null(sig)) return std::nullopt;
    const TSNode head_node = julia_named_child(sig, 0);
    if (ts_node_is_null(head_node)) return std::nullopt;
    head = julia_signature_head(k, head_node, source);
    if (!head) return std::nullopt;
    signature = "function ";
    signature.append(node_text(sig, source));
    body = julia_nodes_after(definition, sig);
  } else {
    const TSNode head_node = julia_named_child(definition, 0);
    if (ts_node_is_null(head_node)) return std::nullopt;
    head = julia_signature_head(k, head_node, source);
    if (!head || ts_node_is_null(head->call)) return std::nullopt;
    const TSNode op = julia_child_of_kind(definition, k.operator_);
    if (ts_node_is_null(op)) return std::nullopt;
    signature = std::string(node_text(head_node, source));
    body = julia_nodes_after(definition, op);
  }

  ParsedFunction function;
  function.name = std::string(head->name);
  function.qualified_name = julia_qualified_name(module, head->name);
  function.visibility = julia_visibility(head->name);
  function.signature = std::move(signature);
  function.file_path = std::string(file_path);
  if (!ts_node_is_null(head->call)) read_julia_parameters(k, head->call, source, function);
  function.param_count = static_cast<std::uint32_t>(function.parameters.size());
  if (head->return_type) function.return_type = std::string(*head->return_type);
  if (head->where) function.type_parameters = std::string(*head->where);

  const JuliaCallerScope scope =
      julia_caller_scope(k, body, source, function.parameters, head->where.value_or(std::string_view{}));
  function.returned_kind = julia_returned_kind(k, body, source, scope, head->return_type);
  ComplexityMetrics total;
  for (TSNode node : body) {
    if (!is_nested_definition(k, node)) collect_julia_calls(k, node, source, function.calls, &scope);
    // The measure starts below the body's own nested definitions; a short-form one is still measured.
    if (is_kind(node, k.function_definition) || is_kind(node, k.macro_definition) || is_kind(node, k.do_clause) ||
        is_kind(node, k.arrow_function_expression)) {
      continue;
    }
    const ComplexityMetrics metrics = complexity_metrics(node, kBranchKinds, kNestedDefinitionKinds);
    total.branch_count += metrics.branch_count;
    total.max_nesting = std::max(total.max_nesting, metrics.max_nesting);
  }
  function.branch_count = total.branch_count;
  function.max_nesting = total.max_nesting;
  bool recursive = false;
  for (const CallSite& call : function.calls) recursive = recursive || call.target == function.name;
  function.is_recursive = recursive;
  function.docstring = julia_docstring(k, definition, previous, source);
  if (function.docstring) function.procedures = procedure_names(*function.docstring);
  function.line_number = ts_node_start_point(definition).row + 1;
  function.end_line = ts_node_end_point(definition).row + 1;
  return function;
}

}  // namespace vantrel::ingest::julia
