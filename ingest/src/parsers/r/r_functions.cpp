/*
 * Turns R syntax nodes into the pieces of a function record: names, arguments, string contents,
 * docstrings, calls and the record itself. r_function_info puts the record together from a
 * definition node and the index of the top-level statement that stands for it, drawing on the
 * docstring, parameter and call readers. The argument and string readers serve callers that
 * interpret calls such as library(). Several helpers return views into the source, which must
 * outlive them.
 */
#include "parsers/r/r_functions.hpp"

#include <algorithm>
#include <array>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::r {
namespace {

// Spelled as names and not taken from RSymbols because complexity_metrics receives kind names.
constexpr std::array<std::string_view, 4> kBranchKinds = {"if_statement", "for_statement", "while_statement",
                                                          "repeat_statement"};
constexpr std::array<std::string_view, 1> kNestedDefinitionKinds = {"function_definition"};

TSNode field(TSNode node, TSFieldId id) { return ts_node_child_by_field_id(node, id); }

// Visits the argument nodes alone, passing over parentheses, commas and comments; a call without
// an argument list gets no visits.
template <typename Visit>
void for_each_argument(const RSymbols& k, TSNode call, Visit&& visit) {
  const TSNode arguments = field(call, k.field_arguments);
  if (ts_node_is_null(arguments)) return;
  for_each_child(arguments, [&](TSNode child) {
    if (is_kind(child, k.argument)) visit(child);
  });
}

// Module "pkg.util", owner "Account" and name "show" give "pkg.util.Account.show"; without an
// owner the result is "pkg.util.show".
std::string qualified(std::string_view module, std::optional<std::string_view> owner, std::string_view name) {
  std::string out(module);
  out.push_back('.');
  if (owner) out.append(*owner).push_back('.');
  out.append(name);
  return out;
}

// For `(x, n = 10, ...)` the result is x and n as positional, n with the default text "10", and
// `...` as variadic. Defaults are kept as source text and not evaluated.
std::vector<ParsedParameter> r_parameters(const RSymbols& k, TSNode parameters, std::string_view source) {
  std::vector<ParsedParameter> out;
  if (ts_node_is_null(parameters)) return out;
  for_each_child(parameters, [&](TSNode child) {
    if (!is_kind(child, k.parameter)) return;
    const TSNode name = field(child, k.field_name);
    if (ts_node_is_null(name)) return;
    ParsedParameter parameter;
    parameter.name = std::string(node_text(name, source));
    parameter.kind = is_kind(name, k.dots) ? ParameterKind::variadic : ParameterKind::positional;
    const TSNode default_node = field(child, k.field_default);
    if (!ts_node_is_null(default_node)) parameter.default_value = std::string(node_text(default_node, source));
    out.push_back(std::move(parameter));
  });
  return out;
}

}  // namespace

std::string_view r_identifier_name(TSNode identifier, std::string_view source) {
  std::string_view text = node_text(identifier, source);
  // The length test keeps a lone backtick, which both starts and ends the text, from being taken
  // for a pair of quotes.
  if (text.size() >= 2 && text.starts_with('`') && text.ends_with('`')) text = text.substr(1, text.size() - 2);
  return text;
}

std::vector<TSNode> r_positional_arguments(const RSymbols& k, TSNode call) {
  std::vector<TSNode> values;
  for_each_argument(k, call, [&](TSNode argument) {
    const TSNode value = field(argument, k.field_value);
    // An argument with neither name nor value is dropped as well, so `f(1, , 2)` yields the nodes
    // of 1 and 2, and an index in the result is not always the position in the call.
    if (ts_node_is_null(field(argument, k.field_name)) && !ts_node_is_null(value)) values.push_back(value);
  });
  return values;
}

std::vector<std::pair<std::string_view, TSNode>> r_named_arguments(const RSymbols& k, TSNode call,
                                                                   std::string_view source) {
  std::vector<std::pair<std::string_view, TSNode>> named;
  for_each_argument(k, call, [&](TSNode argument) {
    const TSNode name = field(argument, k.field_name);
    const TSNode value = field(argument, k.field_value);
    if (!ts_node_is_null(name) && !ts_node_is_null(value)) named.emplace_back(node_text(name, source), value);
  });
  return named;
}

std::optional<std::string_view> r_string_value(const RSymbols& k, TSNode node, std::string_view source) {
  if (!is_kind(node, k.string)) return std::nullopt;
  std::string_view content;
  // An empty literal has no content child, so the view stays empty yet present, which callers can
  // tell from the nullopt of another node kind. Escape sequences stay as written in the source.
  for_each_child(node, [&](TSNode child) {
    if (!is_kind(child, k.string_content)) return true;
    content = node_text(child, source);
    return false;
  });
  return content;
}

// Climbs from the statement as long as each comment ends on the row just above the item below it.
// With the function on row 5 and comments on rows 4, 3 and 1, rows 4 and 3 are taken; the gap at
// row 2 ends the climb. The index must be valid, since the statement is read before any check.
std::optional<std::string> r_docstring(const RContext& context, std::size_t index) {
  std::vector<std::string_view> lines;  // nearest first
  std::uint32_t expected_row = ts_node_start_point(context.statements[index]).row;
  for (std::size_t at = index; at > 0; --at) {
    const TSNode candidate = context.statements[at - 1];
    if (!is_kind(candidate, context.k.comment) || ts_node_end_point(candidate).row + 1 != expected_row) break;
    std::string_view line = trim_unicode_space(node_text(candidate, context.source));
    if (!line.starts_with('#')) break;
    line.remove_prefix(line.starts_with("#'") ? 2 : 1);
    // Strips a single space, so deeper indentation in the comment, such as that of an example,
    // survives.
    if (line.starts_with(' ')) line.remove_prefix(1);
    lines.push_back(line);
    expected_row = ts_node_start_point(candidate).row;
  }
  if (lines.empty()) return std::nullopt;
  std::string docstring;
  // The lines were gathered from the bottom up, so they are joined in reverse to restore source
  // order.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line != lines.rbegin()) docstring.push_back('\n');
    docstring.append(*line);
  }
  return docstring;
}

void collect_r_calls(const RSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls) {
  walk_subtree(node, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    if (ts_node_symbol(visited) == k.call) {
      const TSNode callee = field(visited, k.field_function);
      // Callees such as `pkg::f` or `x$f` are not identifiers and give no call site, but the walk
      // still goes below them: `pkg::f(g(x))` records g. Nested function definitions are walked
      // too, so their calls count towards the enclosing function.
      if (is_kind(callee, k.identifier)) {
        calls.emplace_back(std::string(r_identifier_name(callee, source)), ts_node_start_point(visited).row + 1);
      }
    }
    return true;
  });
}

ParsedFunction r_function_info(const RContext& context, std::string_view name, TSNode definition,
                               std::size_t anchor_index, std::optional<std::string_view> owner) {
  const RSymbols& k = context.k;
  const TSNode anchor = context.statements[anchor_index];
  const TSNode parameters = field(definition, k.field_parameters);
  const TSNode body = field(definition, k.field_body);

  ParsedFunction function;
  function.name = std::string(name);
  function.qualified_name = qualified(context.module, owner, name);
  function.visibility = name.starts_with('.') ? "private" : "public";
  std::string signature(name);
  signature.append(" <- function");
  if (!ts_node_is_null(parameters)) signature.append(node_text(parameters, context.source));
  function.signature = collapse_unicode_space(signature);
  function.file_path = std::string(context.file_path);
  // The start comes from the anchor statement and the end from the definition, so a function
  // passed to a wrapping call starts at that call's line.
  function.line_number = ts_node_start_point(anchor).row + 1;
  function.end_line = ts_node_end_point(definition).row + 1;
  function.docstring = r_docstring(context, anchor_index);
  function.parameters = r_parameters(k, parameters, context.source);
  function.param_count = static_cast<std::uint32_t>(function.parameters.size());
  if (!ts_node_is_null(body)) {
    collect_r_calls(k, body, context.source, function.calls);
    // A call through one of the function's parameters (`f(a, ...)` in `function(f, a, ...)`) calls the function
    // the caller was handed, not one of the tree's functions that happens to bear the parameter's name.
    std::erase_if(function.calls, [&function](const CallSite& call) {
      return std::any_of(function.parameters.begin(), function.parameters.end(),
                         [&call](const ParsedParameter& parameter) { return parameter.name == call.target; });
    });
    const ComplexityMetrics metrics = complexity_metrics(body, kBranchKinds, kNestedDefinitionKinds);
    function.branch_count = metrics.branch_count;
    function.max_nesting = metrics.max_nesting;
  }
  // Has to follow the removal of parameter calls: in `f <- function(f) f(1)` the call reaches the
  // parameter, so the function is not marked recursive.
  bool recursive = false;
  for (const CallSite& call : function.calls) recursive = recursive || call.target == name;
  function.is_recursive = recursive;
  function.is_method = owner.has_value();
  return function;
}

}  // namespace vantrel::ingest::r
