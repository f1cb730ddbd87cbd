#include "parsers/dart/dart_functions.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "parsers/dart/dart_syntax.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::dart {
namespace {

constexpr std::array<std::string_view, 13> kBranchKinds = {
    "if_statement",          "while_statement",        "for_statement",          "do_statement",
    "switch_statement_case", "switch_expression_case", "catch_clause",           "conditional_expression",
    "if_null_expression",    "logical_and_expression", "logical_or_expression",  "if_element",
    "for_element"};
constexpr std::array<std::string_view, 2> kNestedDefinitionKinds = {"function_expression",
                                                                    "local_function_declaration"};

// The source between two offsets, trimmed; none when empty.
std::optional<std::string> trimmed_span(std::string_view source, std::uint32_t from, std::uint32_t to) {
  if (to <= from) return std::nullopt;
  const std::string_view text = trim_unicode_space(source.substr(from, to - from));
  if (text.empty() || !is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

struct SignatureParts {
  std::string name;
  ExtraProperties extra;
  bool is_method = false;
  std::optional<std::string> return_type;
};

// The grammar gives a signature's return type no field: it is what precedes the `get`/`set`/`operator`
// keyword or the name.
std::optional<std::string> return_type_before(TSNode signature, TSNode stop, std::string_view source) {
  if (ts_node_is_null(stop)) return std::nullopt;
  return trimmed_span(source, ts_node_start_byte(signature), ts_node_start_byte(stop));
}

TSNode child_of_type(TSNode node, std::string_view type) {
  TSNode found{};
  for_each_child(node, [&](TSNode child) {
    if (ts_node_type(child) != type) return true;
    found = child;
    return false;
  });
  return found;
}

std::optional<SignatureParts> signature_parts(const DartSymbols& k, TSNode node, std::string_view source,
                                              std::string_view owner, bool is_static) {
  SignatureParts parts;
  if (is_static) parts.extra.set_flag("is_static", true);
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.getter_signature || kind == k.setter_signature || kind == k.function_signature) {
    const TSNode name = ts_node_child_by_field_id(node, k.field_name);
    if (ts_node_is_null(name)) return std::nullopt;
    parts.name = std::string(node_text(name, source));
    TSNode stop = name;
    if (kind == k.getter_signature) {
      parts.extra.set_text("accessor", "getter");
      stop = child_of_type(node, "get");
    } else if (kind == k.setter_signature) {
      parts.name.push_back('=');
      parts.extra.set_text("accessor", "setter");
      stop = child_of_type(node, "set");
    }
    parts.return_type = return_type_before(node, stop, source);
    parts.is_method = !owner.empty();
    return parts;
  }
  if (kind == k.operator_signature) {
    const TSNode keyword = child_of_type(node, "operator");
    const TSNode parameters = first_named_child_of_kind(node, k.formal_parameter_list);
    parts.name = "operator";
    if (!ts_node_is_null(keyword)) {
      const std::uint32_t end = ts_node_is_null(parameters) ? ts_node_end_byte(node) : ts_node_start_byte(parameters);
      if (auto symbol = trimmed_span(source, ts_node_end_byte(keyword), end)) parts.name.append(*symbol);
    }
    parts.extra.set_flag("is_operator", true);
    parts.return_type = return_type_before(node, keyword, source);
    parts.is_method = true;
    return parts;
  }
  const bool is_factory = kind == k.factory_constructor_signature || kind == k.redirecting_factory_constructor_signature;
  if (kind != k.constructor_signature && kind != k.constant_constructor_signature && !is_factory) return std::nullopt;
  // Constructors never carry "is_static"; their name is the class name and the optional named part, which
  // the grammar gives as a `name` field on plain constructors and as bare identifiers on the others.
  parts.extra.clear();
  const bool named_field = kind == k.constructor_signature;
  for_each_child_with_field(node, [&](TSNode child, TSFieldId field) {
    if (!is_kind(child, k.identifier) || (named_field && field != k.field_name)) return;
    if (!named_field && !parts.name.empty() && ts_node_start_byte(child) > 0 &&
        source[ts_node_start_byte(child) - 1] != '.') {
      return;  // the redirection target after "=" is not part of the name
    }
    if (!parts.name.empty()) parts.name.push_back('.');
    parts.name.append(node_text(child, source));
  });
  if (parts.name.empty()) return std::nullopt;
  parts.extra.set_flag("is_constructor", true);
  if (is_factory) parts.extra.set_flag("is_factory", true);
  if (kind == k.constant_constructor_signature) parts.extra.set_flag("is_const", true);
  if (parts.name.find('.') != std::string::npos) parts.extra.set_flag("is_named", true);
  parts.is_method = true;
  return parts;
}

void collect_dart_parameters(const DartSymbols& k, TSNode list, std::string_view source,
                             std::vector<ParsedParameter>& out) {
  for_each_child(list, [&](TSNode child) {
    if (is_kind(child, k.optional_formal_parameters)) {
      collect_dart_parameters(k, child, source, out);  // one level: optional groups do not nest
    } else if (is_kind(child, k.formal_parameter)) {
      ParsedParameter parameter;
      const TSNode name = ts_node_child_by_field_id(child, k.field_name);
      if (!ts_node_is_null(name)) parameter.name = std::string(node_text(name, source));
      out.push_back(std::move(parameter));
    }
  });
}

// The called name of a selector that holds an argument list: the identifier or member selector before it
// (`callee`, its previous named sibling).
// `type_head` is the type named at the head of the expression when the receiver is the value its static method or
// constructor gives (`MediaType.parse(x)` or `MediaType(x)` before `.change(..)`), empty otherwise; `made_through`
// the import prefix a local at the head was made through (see kPrefixedValueMark) when the receiver is that local
// or a property of it, empty otherwise.
void add_selector_call(const DartSymbols& k, TSNode callee, TSNode receiver, std::string_view source,
                       std::vector<CallSite>& calls, bool in_free_function,
                       std::span<const ImportPrefix> import_prefixes, const DeclaredTypes* declared,
                       std::string_view type_head, std::string_view made_through) {
  TSNode name{};
  if (is_kind(callee, k.identifier)) {
    name = callee;
  } else if (is_kind(callee, k.selector)) {
    const TSNode member = ts_node_named_child(callee, 0);
    if (is_kind(member, k.unconditional_assignable_selector) || is_kind(member, k.conditional_assignable_selector)) {
      name = first_named_child_of_kind(member, k.identifier);
    }
  }
  if (ts_node_is_null(name)) return;
  const std::string_view text = node_text(name, source);
  if (text.empty()) return;
  calls.emplace_back(std::string(text), ts_node_start_point(callee).row + 1);
  // A name that begins (after its privacy mark) with a capital is a type's: a construction, left to the name.
  const std::size_t first = text.find_first_not_of('_');
  if (in_free_function && is_kind(callee, k.identifier) && first != std::string_view::npos &&
      std::islower(static_cast<unsigned char>(text[first])) != 0) {
    calls.back().binding = CallBinding::module_scope;
  }
  // A bare call of a parameter or local (`handler(request)` after `final handler = _handler;`) calls the
  // function value it holds, not a function or method of its name.
  if (is_kind(callee, k.identifier) && declared != nullptr && declared->contains(text)) {
    calls.back().binding = CallBinding::local_value;
  }
  // A member selector written after a receiver goes through that receiver: a value or a type, whose methods
  // are all it reaches, or an import prefix, through which that library's free functions are reached.
  if (is_kind(callee, k.selector) && !made_through.empty()) {
    const auto library =
        std::find_if(import_prefixes.begin(), import_prefixes.end(),
                     [made_through](const ImportPrefix& bound) { return bound.prefix == made_through; });
    if (library != import_prefixes.end()) {
      calls.back().binding = CallBinding::member_of_other_value;
      calls.back().library = library->library;
      return;
    }
  }
  if (is_kind(callee, k.selector) && !ts_node_is_null(receiver)) {
    const auto through = is_kind(receiver, k.identifier)
                             ? std::find_if(import_prefixes.begin(), import_prefixes.end(),
                                            [written = node_text(receiver, source)](const ImportPrefix& bound) {
                                              return bound.prefix == written;
                                            })
                             : import_prefixes.end();
    if (through == import_prefixes.end()) {
      // A value other than `this` or `super` is of a type the caller's own does not tell.
      const std::string_view written = ts_node_type(receiver);
      calls.back().binding = written == "this" || written == "super" ? CallBinding::member_of_value
                                                                      : CallBinding::member_of_other_value;
      // A receiver the function declares with a type reaches that type's methods (and its ancestors'), and
      // so does a type's own name (`Socket.connect()`, `IOServer.bind()`): a library type's are no project
      // method of the name.
      if (is_kind(receiver, k.identifier)) {
        const std::string_view written_name = node_text(receiver, source);
        const auto found = declared == nullptr ? DeclaredTypes::const_iterator{} : declared->find(written_name);
        if (declared != nullptr && found != declared->end()) {
          calls.back().receiver_type = found->second;
        } else if (const std::size_t letter = written_name.find_first_not_of('_');
                   letter != std::string_view::npos &&
                   std::isupper(static_cast<unsigned char>(written_name[letter])) != 0) {
          calls.back().receiver_type = std::string(written_name);
        }
      } else if (!type_head.empty() &&
                 (declared == nullptr || !declared->contains(type_head)) &&
                 std::none_of(import_prefixes.begin(), import_prefixes.end(),
                              [type_head](const ImportPrefix& bound) { return bound.prefix == type_head; })) {
        // What a type's static method or constructor gives is that type's library's value: where the type is
        // none of the tree's, a library's, whose methods are no project method of the name.
        calls.back().receiver_type = std::string(kLibraryCallValueMark).append(type_head);
      }
    } else {
      calls.back().library = through->library;
    }
  }
}

void add_construction(const DartSymbols& k, TSNode expression, std::string_view source, std::vector<CallSite>& calls) {
  // The constructed type is what lies between the keyword and the argument list.
  TSNode keyword = ts_node_child(expression, 0);
  if (is_kind(keyword, k.const_builtin) || !ts_node_is_named(keyword)) {
    const TSNode arguments = ts_node_child(expression, ts_node_child_count(expression) - 1);
    const std::optional<std::string> type =
        trimmed_span(source, ts_node_end_byte(keyword), ts_node_start_byte(arguments));
    const std::string_view base = type ? dart_base_type_name(*type) : std::string_view{};
    if (!base.empty()) calls.emplace_back(std::string(base), ts_node_start_point(expression).row + 1);
  }
}

bool body_is_async(TSNode body) {
  bool found = false;
  for_each_child(body, [&](TSNode child) {
    const std::string_view type = ts_node_type(child);
    found = type == "async" || type == "async*" || type == "sync*";
    return !found;
  });
  return found;
}

}  // namespace

void collect_dart_calls(const DartSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls,
                        bool in_free_function, std::span<const ImportPrefix> import_prefixes,
                        const DeclaredTypes* declared) {
  // A call's callee is the named sibling before its selector. Asking a node for a sibling walks down from the
  // root (nodes keep no parent), which made deeply nested calls quadratic, so each parent pairs its call
  // selectors with their callees as it is visited. The walk is pre-order, so those pairs are met again in
  // last-in-first-out order: they are pushed in reverse and the top is always the next call selector reached.
  struct PendingCall {
    const void* selector;
    TSNode callee;
    TSNode receiver;  // the named sibling before the callee, null when there is none
    std::string_view type_head;     // see add_selector_call
    std::string_view made_through;  // see add_selector_call
  };
  const auto is_member_selector = [&](TSNode candidate) {
    return ts_node_symbol(candidate) == k.selector &&
           is_kind(ts_node_named_child(candidate, 0), k.unconditional_assignable_selector);
  };
  const auto names_type = [](std::string_view text) {
    const std::size_t letter = text.find_first_not_of('_');
    return letter != std::string_view::npos && std::isupper(static_cast<unsigned char>(text[letter])) != 0;
  };
  std::vector<PendingCall> pending;
  const auto is_call_selector = [&](TSNode candidate) {
    return ts_node_symbol(candidate) == k.selector && is_kind(ts_node_named_child(candidate, 0), k.argument_part);
  };
  walk_subtree(node, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    const TSSymbol kind = ts_node_symbol(visited);
    if (kind == k.new_expression || kind == k.const_object_expression) {
      add_construction(k, visited, source, calls);
    } else if (!pending.empty() && pending.back().selector == visited.id) {
      add_selector_call(k, pending.back().callee, pending.back().receiver, source, calls, in_free_function,
                        import_prefixes, declared, pending.back().type_head, pending.back().made_through);
      pending.pop_back();
    }
    const std::size_t first_of_parent = pending.size();
    TSNode before_previous{};
    TSNode previous{};
    // The head of the expression while it is a type's name followed by one call of it, as a constructor
    // (`T(..)`) or a static method (`T.m(..)`): the value that call gives.
    // A run of selectors follows the name it is written on; the declaration's own name comes before the value.
    std::string_view head;
    std::size_t position = 0;
    std::size_t head_at = 0;
    std::size_t head_call = 0;  // the position of the head's call selector, 0 while there is none
    // The prefix a local at the head was made through, while only its properties follow it.
    std::string_view made_through;
    for_each_named_child(visited, [&](TSNode child) {
      const bool call = is_call_selector(child);
      // A call whose callee (`.change`) follows the head's call is made on the value that call gives.
      const bool on_head_value = call && head_call != 0 && position == head_call + 2 && is_member_selector(previous);
      const std::string_view type_head = on_head_value ? head : std::string_view{};
      if (call) {
        pending.push_back({child.id, previous, before_previous, type_head,
                           is_member_selector(previous) ? made_through : std::string_view{}});
        made_through = {};
      }
      if (ts_node_symbol(child) != k.selector) {
        made_through = {};
        if (is_kind(child, k.identifier) && declared != nullptr) {
          const auto found = declared->find(node_text(child, source));
          if (found != declared->end() && found->second.starts_with(kPrefixedValueMark)) {
            made_through = std::string_view(found->second).substr(kPrefixedValueMark.size());
          }
        }
        head = is_kind(child, k.identifier) && names_type(node_text(child, source)) ? node_text(child, source)
                                                                                     : std::string_view{};
        head_at = position;
        head_call = 0;
      } else if (!head.empty() && call &&
                 (position == head_at + 1 || (position == head_at + 2 && is_member_selector(previous)))) {
        head_call = position;
      }
      before_previous = previous;
      previous = child;
      ++position;
    });
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_of_parent), pending.end());
    return true;
  });
}

void dart_signature_function(DartContext& context, TSNode signature, TSNode body, std::string_view owner,
                             bool is_static) {
  const DartSymbols& k = context.k;
  std::optional<SignatureParts> parts = signature_parts(k, signature, context.source, owner, is_static);
  if (!parts) return;

  ParsedFunction function;
  function.name = std::move(parts->name);
  function.qualified_name = dart_qualified_name(owner, function.name);
  function.visibility = dart_visibility(function.name);
  function.signature = collapse_unicode_space(node_text(signature, context.source));
  function.file_path = std::string(context.file_path);
  function.return_type = std::move(parts->return_type);
  for_each_child(signature, [&](TSNode child) {
    if (is_kind(child, k.formal_parameter_list)) collect_dart_parameters(k, child, context.source, function.parameters);
  });
  function.param_count = static_cast<std::uint32_t>(function.parameters.size());
  function.line_number = ts_node_start_point(signature).row + 1;
  function.end_line = ts_node_end_point(ts_node_is_null(body) ? signature : body).row + 1;
  if (!ts_node_is_null(body)) {
    if (!context.type_parameters) context.type_parameters = dart_type_parameter_names(k, context.root, context.source);
    const DeclaredTypes declared = dart_declared_types(k, signature, body, context.source, *context.type_parameters);
    collect_dart_calls(k, body, context.source, function.calls, owner.empty(), context.import_prefixes, &declared);
    const ComplexityMetrics metrics = complexity_metrics(body, kBranchKinds, kNestedDefinitionKinds);
    function.branch_count = metrics.branch_count;
    function.max_nesting = metrics.max_nesting;
    function.is_async = body_is_async(body);
  }
  const std::size_t dot = function.name.rfind('.');
  const std::string_view simple =
      dot == std::string::npos ? std::string_view(function.name) : std::string_view(function.name).substr(dot + 1);
  bool recursive = false;
  for (const CallSite& call : function.calls) recursive = recursive || call.target == simple;
  function.is_recursive = recursive;
  function.is_method = parts->is_method;
  function.extra = std::move(parts->extra);
  context.result.functions.push_back(std::move(function));
}

}  // namespace vantrel::ingest::dart
