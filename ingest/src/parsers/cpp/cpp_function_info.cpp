#include "parsers/cpp/cpp_function_info.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "parsers/cpp/cpp_calls.hpp"
#include "parsers/cpp/cpp_names.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"
#include "parsers/shared/white_space_runs.hpp"

namespace vantrel::ingest::cpp {
namespace {

constexpr std::array<std::string_view, 8> kBranchKinds = {
    "if_statement", "while_statement", "for_statement",  "for_range_loop",
    "do_statement", "case_statement",  "catch_clause",   "conditional_expression"};
constexpr std::array<std::string_view, 2> kNestedDefinitionKinds = {"function_definition", "lambda_expression"};

// The function declarator inside a parenthesized declarator (`int (*f)(int)`, `void (f)(void)`), searched
// depth first, last child first; a null node when there is none.
TSNode function_declarator_within(const CppSymbols& k, TSNode parenthesized) {
  std::vector<TSNode> pending = {parenthesized};
  while (!pending.empty()) {
    const TSNode node = pending.back();
    pending.pop_back();
    if (is_kind(node, k.function_declarator)) return node;
    for_each_child(node, [&](TSNode child) { pending.push_back(child); });
  }
  return TSNode{};
}

TSNode find_declarator(const CppSymbols& k, TSNode node) {
  TSNode declarator{};
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.function_declarator || kind == k.reference_declarator || kind == k.pointer_declarator) {
      declarator = child;
    } else if (kind == k.parenthesized_declarator) {
      declarator = function_declarator_within(k, child);
    }
    return ts_node_is_null(declarator);
  });
  return returned_function_declarator(k, declarator);
}

bool is_static(const CppSymbols& k, TSNode node, std::string_view source) {
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    found = is_kind(child, k.storage_class_specifier) && node_text(child, source) == "static";
    return !found;
  });
  return found;
}

bool is_type_like(const CppSymbols& k, TSNode child) {
  const TSSymbol kind = ts_node_symbol(child);
  if (kind == k.qualified_identifier || kind == k.struct_specifier || kind == k.enum_specifier ||
      kind == k.union_specifier || kind == k.class_specifier) {
    return true;
  }
  return std::string_view(ts_node_type(child)).find("type") != std::string_view::npos;
}

std::optional<ParsedParameter> parameter_of(const CppSymbols& k, TSNode parameter, std::string_view source) {
  std::optional<std::string_view> name;
  std::optional<std::string_view> type;
  for_each_child(parameter, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.identifier) {
      if (!name) name = node_text(child, source);
    } else if (kind == k.pointer_declarator || kind == k.reference_declarator) {
      const TSNode identifier = first_child_of(child, k.identifier);
      if (!ts_node_is_null(identifier)) name = node_text(identifier, source);
    }
    if (is_type_like(k, child)) type = node_text(child, source);
  });
  if (!name && !type) return std::nullopt;
  ParsedParameter record;
  record.name = name && !name->empty() ? std::string(*name) : "_";
  if (type) record.type_annotation = std::string(*type);
  return record;
}

// The default argument of an optional parameter as written: the named child after its "=".
std::optional<std::string> default_argument_of(TSNode parameter, std::string_view source) {
  std::optional<std::string> value;
  bool after_equals = false;
  for_each_child(parameter, [&](TSNode child) {
    if (after_equals && ts_node_is_named(child)) {
      value = std::string(node_text(child, source));
      return false;
    }
    after_equals = after_equals || (!ts_node_is_named(child) && node_text(child, source) == "=");
    return true;
  });
  return value;
}

std::vector<ParsedParameter> parameters_of(const CppSymbols& k, TSNode declarator, std::string_view source) {
  std::vector<ParsedParameter> parameters;
  const TSNode list = first_child_of(declarator, k.parameter_list);
  if (ts_node_is_null(list)) return parameters;
  for_each_child(list, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.parameter_declaration || kind == k.optional_parameter_declaration) {
      auto parameter = parameter_of(k, child, source);
      if (!parameter) return;
      if (kind == k.optional_parameter_declaration) parameter->default_value = default_argument_of(child, source);
      parameters.push_back(std::move(*parameter));
    } else if (kind == k.variadic_parameter_declaration) {
      // A parameter pack (`Args... args`) takes any number of arguments.
      ParsedParameter pack = parameter_of(k, child, source).value_or(ParsedParameter{});
      // The pack's name stands in its declarator (`...args`).
      for_each_child(child, [&](TSNode part) {
        if (std::string_view(ts_node_type(part)) != "variadic_declarator") return;
        const TSNode name = first_child_of(part, k.identifier);
        if (!ts_node_is_null(name)) pack.name = std::string(node_text(name, source));
      });
      if (pack.name.empty()) pack.name = "...";
      pack.kind = ParameterKind::variadic;
      parameters.push_back(std::move(pack));
    } else if (kind == k.variadic_parameter || kind == k.ellipsis_token) {
      ParsedParameter variadic;
      variadic.name = "...";
      variadic.kind = ParameterKind::variadic;
      parameters.push_back(std::move(variadic));
    }
  });
  return parameters;
}

// The grammars read some primitive types as syntax errors when a macro stands before them.
bool is_primitive_word(std::string_view text) {
  constexpr std::array<std::string_view, 13> kWords = {"int",  "void",  "bool",   "char",   "long",   "auto",    "short",
                                                       "float", "double", "signed", "size_t", "ssize_t", "unsigned"};
  for (std::string_view word : kWords) {
    if (word == text) return true;
  }
  return false;
}

std::optional<std::string> return_type_of(const CppSymbols& k, TSNode node, std::string_view source) {
  std::optional<std::string> type;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.function_declarator || kind == k.pointer_declarator || kind == k.identifier) return false;
    const std::string_view text = node_text(child, source);
    if (is_upper_snake_identifier(text) || kind == k.type_qualifier || kind == k.virtual_specifier ||
        kind == k.storage_class_specifier) {
      return true;
    }
    if (kind == kErrorKind) {
      const std::string_view trimmed = trim_unicode_space(text);
      if (is_primitive_word(trimmed)) type = std::string(trimmed);
    } else if (kind == k.primitive_type || kind == k.type_identifier || kind == k.template_type ||
               kind == k.sized_type_specifier || kind == k.qualified_identifier || kind == k.struct_specifier ||
               kind == k.union_specifier || kind == k.enum_specifier) {
      type = std::string(text);
    }
    return !type.has_value();
  });
  return type;
}

// The upper-snake identifier a function declarator declares (`MEMPCPY (...)`, `TEST_F(A, B)`), or none.
std::optional<std::string_view> upper_snake_declared_name(const CppSymbols& k, TSNode declarator,
                                                          std::string_view source) {
  if (ts_node_is_null(declarator) || !is_kind(declarator, k.function_declarator)) return std::nullopt;
  const TSNode written = ts_node_child_by_field_id(declarator, k.field_declarator);
  if (ts_node_is_null(written) || !is_kind(written, k.identifier)) return std::nullopt;
  const std::string_view name = node_text(written, source);
  if (!is_upper_snake_identifier(name)) return std::nullopt;
  return name;
}

// The name of a definition made by a macro, `TEST_F(Suite, Case) { ... }`: its declarator is the macro call,
// named in upper-snake case and with no return type before it. The call as written, white space collapsed, is
// the only name the source gives it; the macro's own name alone would be shared by every such definition.
std::optional<std::string> macro_made_name(const CppSymbols& k, TSNode node, TSNode declarator,
                                           std::string_view source) {
  if (!upper_snake_declared_name(k, declarator, source) || return_type_of(k, node, source)) return std::nullopt;
  return collapse_white_space(node_text(declarator, source));
}

// The top-level arguments of the macro call written as `text` (`M(a, f(b, c))` has `a` and `f(b, c)`),
// each without its surrounding white space; none when the call is not closed.
std::vector<std::string_view> macro_arguments(std::string_view text) {
  std::vector<std::string_view> arguments;
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return arguments;
  std::size_t depth = 0;
  std::size_t start = open + 1;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == '>' || c == ']' || c == '}') --depth;
    if ((c == ',' && depth == 1) || depth == 0) {
      arguments.push_back(trim_unicode_space(text.substr(start, i - start)));
      start = i + 1;
    }
    if (depth == 0) return arguments;
  }
  return {};
}

bool is_plain_identifier(std::string_view text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The method a macro declares in a class body (`MOCK_METHOD1(Run, void(int n));`,
// `MOCK_METHOD(void, Run, (int n), (override));`): the first argument that is a plain name followed by one
// written as a function type or a parameter list, and the parameter list that argument writes (`(int n)`).
// Calls name the method so (`mock.Run(1)`), never by the macro call.
struct MacroDeclaredMethod {
  std::string_view name;
  std::string_view parameters;
};

std::optional<MacroDeclaredMethod> macro_declared_method(const CppSymbols& k, TSNode node, TSNode declarator,
                                                         std::string_view source) {
  if (is_kind(node, k.function_definition) || !upper_snake_declared_name(k, declarator, source) ||
      return_type_of(k, node, source)) {
    return std::nullopt;
  }
  // Read up to the declaration's end: the grammar may end the declarator before a parenthesized argument
  // it cannot read (`(const, override)`).
  const std::size_t start = ts_node_start_byte(declarator);
  const std::vector<std::string_view> arguments =
      macro_arguments(source.substr(start, std::max(ts_node_end_byte(node), ts_node_end_byte(declarator)) - start));
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const std::string_view next = arguments[i + 1];
    const std::size_t open = next.find('(');
    const bool function_shaped = open != std::string_view::npos && next.ends_with(')') &&
                                 std::all_of(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(open), [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' ||
                                          c == ' ' || c == '<' || c == '>' || c == '*' || c == '&' || c == ',';
                                 });
    if (is_plain_identifier(arguments[i]) && function_shaped) return MacroDeclaredMethod{arguments[i], next.substr(open)};
  }
  return std::nullopt;
}

// The parameters a macro-declared method's parameter list writes (`(int n, const T& x)`), by their number
// alone: the text is a macro's argument, which the grammar does not read as a declaration. `()` and `(void)`
// have none.
std::vector<ParsedParameter> macro_declared_parameters(std::string_view list) {
  std::vector<ParsedParameter> parameters;
  if (list.size() < 2) return parameters;
  const std::vector<std::string_view> written = macro_arguments(list);
  if (written.size() == 1 && (written.front().empty() || written.front() == "void")) return parameters;
  for (const std::string_view parameter : written) {
    ParsedParameter recorded;
    recorded.name = std::string(parameter);
    if (parameter.starts_with("...") || parameter.ends_with("...")) recorded.kind = ParameterKind::variadic;
    parameters.push_back(std::move(recorded));
  }
  return parameters;
}

// A function whose name is written in upper-snake case after its return type (`void *\nMEMPCPY (...) {`, a
// name a macro defined above may rename): the name rule reads such a name as a macro, but a return type before it
// makes the declarator the function's own name, so it is named as written.
std::optional<std::string> upper_snake_function_name(const CppSymbols& k, TSNode node, TSNode declarator,
                                                     std::string_view source) {
  const std::optional<std::string_view> name = upper_snake_declared_name(k, declarator, source);
  if (!name || !return_type_of(k, node, source)) return std::nullopt;
  return std::string(*name);
}

bool closes_with_invented_token(TSNode node) {
  const std::uint32_t count = ts_node_child_count(node);
  return count > 0 && ts_node_is_missing(ts_node_child(node, count - 1));
}

// The function declarator wrapped in an error node before a definition's macro-call declarator, or a null node.
TSNode annotated_declarator(const CppSymbols& k, TSNode definition, TSNode declarator, std::string_view source) {
  if (!upper_snake_declared_name(k, declarator, source)) return TSNode{};
  TSNode wrapped{};
  for_each_child(definition, [&](TSNode child) {
    if (ts_node_eq(child, declarator)) return false;
    if (ts_node_symbol(child) == kErrorKind) {
      const TSNode inner = first_child_of(child, k.function_declarator);
      if (!ts_node_is_null(inner)) wrapped = inner;
    }
    return true;
  });
  return wrapped;
}

// A symbolic operator is named as C++ names it, `operator<<`, however it is spaced in the source
// (`operator <<`); a named one keeps its space (`operator new`, `operator bool`).
std::string operator_spelling(std::string_view name) {
  constexpr std::string_view kOperator = "operator";
  if (!name.starts_with(kOperator)) return std::string(name);
  std::size_t symbol = kOperator.size();
  while (symbol < name.size() && (name[symbol] == ' ' || name[symbol] == '\t')) ++symbol;
  if (symbol == kOperator.size() || symbol == name.size()) return std::string(name);
  const char first = name[symbol];
  if (std::isalnum(static_cast<unsigned char>(first)) || first == '_') return std::string(name);
  return std::string(kOperator) + std::string(name.substr(symbol));
}

// The scopes an out-of-line definition's name is written in (`fmt::formatter<T>::format`, `file::close`),
// joined by `separator`, and whether the innermost one names the function's type. Only a namespace or a type
// can be written there; it is taken for a type unless the file opens a namespace of that name, since a type's
// members are what is usually defined outside their body. Empty for a name written without a scope.
struct DefinitionScopes {
  std::string path;
  bool names_type = false;
};

DefinitionScopes definition_scopes(const CppContext& context, TSNode declarator, std::string_view name,
                                   std::string_view source, const char* separator) {
  const CppSymbols& k = context.k;
  DefinitionScopes out;
  if (ts_node_is_null(declarator) || !is_kind(declarator, k.function_declarator)) return out;
  const TSNode written = ts_node_child_by_field_id(declarator, k.field_declarator);
  if (ts_node_is_null(written)) return out;
  const NameScopes scopes = cpp_name_scopes(k, written, source);
  for (const std::string_view scope : scopes.scopes) {
    if (!out.path.empty()) out.path.append(separator);
    out.path.append(scope);
  }
  if (scopes.scopes.empty()) return out;
  const std::string_view innermost = scopes.scopes.back();
  const auto& namespaces = context.file.submodules;
  out.names_type = scopes.last_is_template || name == innermost ||
                   (name.starts_with('~') && name.substr(1) == innermost) ||
                   std::find(namespaces.begin(), namespaces.end(), innermost) == namespaces.end();
  return out;
}

// The body of a definition: its block; a function-try-block, whose handlers are the function's too; or, for
// an empty body after a method's head (`void flush() override{};`), the brace pair the grammar reads as the
// member's initializer, which a function cannot have. A null node for a declaration.
TSNode function_body(const CppSymbols& k, TSNode node) {
  if (const TSNode block = first_child_of(node, k.compound_statement); !ts_node_is_null(block)) return block;
  if (const TSNode handled = first_child_of(node, k.try_statement); !ts_node_is_null(handled)) return handled;
  if (!is_kind(node, k.field_declaration) || !declares_function(k, node)) return TSNode{};
  return first_child_of(node, k.initializer_list);
}

// annotated_definition_head, the named node before `definition` given by `before()`: it is asked for only
// where the definition's name is a macro's, since tree-sitter finds a previous sibling by descending from the
// root and scanning the siblings before it.
template <typename Before>
TSNode definition_head(const CppSymbols& k, TSNode definition, std::string_view source, const Before& before) {
  const TSNode declarator = find_declarator(k, definition);
  if (!macro_made_name(k, definition, declarator, source)) return TSNode{};
  const TSNode head = before();
  if (ts_node_is_null(head) || !is_kind(head, k.declaration) || !closes_with_invented_token(head) ||
      !declares_function(k, head)) {
    return TSNode{};
  }
  return head;
}

}  // namespace

TSNode annotated_definition_head(const CppContext& context, TSNode definition) {
  return definition_head(context.k, definition, context.source,
                         [&] { return previous_named_sibling(context, definition); });
}

bool heads_annotated_definition(const CppSymbols& k, TSNode declaration, std::string_view source) {
  // Only a declaration the grammar closed with an invented `;` heads one (annotated_definition_head), and that
  // is read first: finding the next sibling descends from the root and scans the siblings before it.
  if (!is_kind(declaration, k.declaration) || !closes_with_invented_token(declaration)) return false;
  const TSNode next = ts_node_next_named_sibling(declaration);
  return !ts_node_is_null(next) && is_kind(next, k.function_definition) &&
         ts_node_eq(definition_head(k, next, source, [&] { return declaration; }), declaration);
}

TSNode returned_function_declarator(const CppSymbols& k, TSNode declarator) {
  while (!ts_node_is_null(declarator) &&
         (is_kind(declarator, k.reference_declarator) || is_kind(declarator, k.pointer_declarator))) {
    TSNode inner{};
    for_each_child(declarator, [&](TSNode child) {
      if (is_kind(child, k.function_declarator) || is_kind(child, k.reference_declarator) ||
          is_kind(child, k.pointer_declarator)) {
        inner = child;
      }
      return ts_node_is_null(inner);
    });
    if (ts_node_is_null(inner)) break;
    declarator = inner;
  }
  return declarator;
}

bool declares_function(const CppSymbols& k, TSNode declaration) {
  TSNode function{};
  for_each_child(declaration, [&](TSNode child) {
    if (is_kind(child, k.function_declarator)) {
      function = child;
    } else if (is_kind(child, k.pointer_declarator) || is_kind(child, k.reference_declarator)) {
      function = returned_function_declarator(k, child);
    }
    return ts_node_is_null(function);
  });
  if (ts_node_is_null(function) || !is_kind(function, k.function_declarator)) return false;
  const TSNode inner = ts_node_child_by_field_id(function, k.field_declarator);
  if (ts_node_is_null(inner) || !is_kind(inner, k.parenthesized_declarator)) return true;
  // `(name)` names a function shielded from macros; `(*name)` and `(&name)` a pointer or reference to one.
  const TSNode shielded = ts_node_named_child(inner, 0);
  return ts_node_is_null(shielded) ||
         (!is_kind(shielded, k.pointer_declarator) && !is_kind(shielded, k.reference_declarator));
}

ParsedFunction cpp_function_info(const CppContext& context, TSNode node, std::string_view scope, bool is_method,
                                 std::optional<std::string_view> owner) {
  const CppSymbols& k = context.k;
  const std::string_view source = context.source;
  const char* separator = context.separator();
  ParsedFunction function;
  // A definition split at an annotation macro takes its name, parameters, return type and first line from the
  // declaration that heads it, and its body from the definition.
  const TSNode head = is_kind(node, k.function_definition) ? annotated_definition_head(context, node) : TSNode{};
  const TSNode named = ts_node_is_null(head) ? node : head;
  TSNode declarator = find_declarator(k, named);
  if (ts_node_is_null(head) && is_kind(node, k.function_definition)) {
    // The other shape of the same split: the grammar keeps one definition and wraps the declarator it could
    // not end in an error node before the macro call.
    if (const TSNode wrapped = annotated_declarator(k, node, declarator, source); !ts_node_is_null(wrapped)) {
      declarator = wrapped;
    }
  }
  std::optional<std::string_view> name;
  if (!ts_node_is_null(declarator)) name = cpp_name(k, declarator, k.identifier, source);
  const std::optional<MacroDeclaredMethod> macro_method =
      !name && is_method ? macro_declared_method(k, named, declarator, source) : std::nullopt;
  if (name) {
    function.name = operator_spelling(*name);
  } else {
    const std::optional<std::string> declared =
        macro_method ? std::optional(std::string(macro_method->name)) : std::nullopt;
    function.name = declared.or_else([&] { return macro_made_name(k, node, declarator, source); })
                        .or_else([&] { return upper_snake_function_name(k, node, declarator, source); })
                        .value_or("unknown");
  }
  function.qualified_name.append(scope).append(separator);
  if (owner) function.qualified_name.append(*owner).append(separator);
  // A definition outside its class or namespace (`void file::close() {...}`) is named in the scopes its name
  // is written in, so that its owner is the class whose member it defines.
  const DefinitionScopes written_in =
      owner ? DefinitionScopes{} : definition_scopes(context, declarator, function.name, source, separator);
  if (!written_in.path.empty()) function.qualified_name.append(written_in.path).append(separator);
  function.qualified_name.append(function.name);
  function.visibility = is_static(k, named, source) ? "private" : "public";
  function.signature = cpp_signature(k, named, source);
  function.file_path = std::string(context.file_path);
  function.line_number = line_of(named);
  function.end_line = end_line_of(node);
  function.docstring = cpp_doc_comment(k, previous_named_sibling(context, named), source);
  function.return_type = return_type_of(k, named, source);
  const TSNode body = function_body(k, node);
  function.is_declaration = ts_node_is_null(body);
  if (!ts_node_is_null(body)) {
    TSNode trailing{};
    if (!ts_node_is_null(declarator)) {
      for_each_named_child(declarator, [&](TSNode child) {
        if (std::string_view(ts_node_type(child)) == "trailing_return_type") trailing = child;
      });
    }
    // A function-try-block holds its initializers, which its body's walk reaches.
    const TSNode initializers = first_child_of(node, k.field_initializer_list);
    ComplexityCount count(body, kBranchKinds, kNestedDefinitionKinds);
    collect_cpp_calls(k, body, declarator, source, context.member_fields, function.calls, trailing, initializers,
                      &count, context.open_bodies);
    const ComplexityMetrics metrics = count.metrics();
    function.branch_count = metrics.branch_count;
    function.max_nesting = metrics.max_nesting;
  }
  if (macro_method) {
    function.parameters = macro_declared_parameters(macro_method->parameters);
  } else if (!ts_node_is_null(declarator)) {
    function.parameters = parameters_of(k, declarator, source);
  }
  function.param_count = static_cast<std::uint32_t>(function.parameters.size());
  function.procedures = procedure_names(function.docstring.value_or(""));
  function.is_method = is_method || written_in.names_type;
  bool recursive = false;
  for (const CallSite& call : function.calls) recursive = recursive || call.target == function.name;
  function.is_recursive = recursive;
  return function;
}

}  // namespace vantrel::ingest::cpp
