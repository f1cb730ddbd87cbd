/*
 * Reads the declarations at the top of a Go file: its package, its imports, the type a method
 * belongs to, and its constants and variables. The package and receiver readers return views, so
 * the source must outlive their results. The other two append copies, imports to the caller's list
 * and constants to the result in the file context, whose module prefixes each qualified name.
 */
#include "parsers/go/go_declarations.hpp"

#include "parsers/go/go_file_facts.hpp"
#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::go {
namespace {

// Counted in characters, not bytes.
constexpr std::size_t kPreviewChars = 100;

// Only the quoted path is taken, so `import f "fmt"` gives fmt and the alias is dropped.
void read_import_spec(TSNode spec, std::string_view source, std::vector<std::string>& imports) {
  const GoSymbols& k = GoSymbols::get();
  for_each_child(spec, [&](TSNode child) {
    if (!is_kind(child, k.interpreted_string_literal)) return;
    std::string_view path = node_text(child, source);
    while (path.starts_with('"')) path.remove_prefix(1);
    while (path.ends_with('"')) path.remove_suffix(1);
    imports.emplace_back(path);
  });
}

// `var n int = 5` yields the annotation int and the preview 5. A spec without a name is skipped.
void record_constant(TSNode spec, std::string_view kind, GoFileContext& context) {
  const GoSymbols& k = GoSymbols::get();
  const std::optional<std::string_view> name = go_name_child(spec, context.source, k.identifier);
  if (!name) return;
  ParsedConstant constant;
  constant.name = std::string(*name);
  constant.qualified_name.append(context.module).append(".").append(*name);
  constant.kind = std::string(kind);
  constant.visibility = std::string(go_visibility(*name));
  constant.file_path = std::string(context.file_path);
  constant.line_number = start_line(spec);
  for_each_child(spec, [&](TSNode child) {
    // Only a plain type name counts; with `[]int` the annotation stays unset.
    if (is_kind(child, k.type_identifier)) {
      if (!constant.type_annotation) constant.type_annotation = std::string(node_text(child, context.source));
    } else if (is_kind(child, k.expression_list)) {
      // In a group such as `A = iota` followed by a bare `B`, B has no expression list and so no
      // preview.
      if (!constant.value_preview) {
        constant.value_preview = std::string(utf8_first_chars(node_text(child, context.source), kPreviewChars));
      }
    }
  });
  context.result.constants.push_back(std::move(constant));
}

}  // namespace

std::string_view go_package_name(TSNode root, std::string_view source) {
  const GoSymbols& k = GoSymbols::get();
  std::optional<std::string_view> name;
  for_each_child(root, [&](TSNode child) {
    if (!is_kind(child, k.package_clause)) return true;
    const TSNode identifier = first_child_of(child, k.package_identifier);
    // A clause without an identifier does not end the search; if none has one, the name falls back
    // to main.
    if (ts_node_is_null(identifier)) return true;
    name = node_text(identifier, source);
    return false;
  });
  return name.value_or("main");
}

std::optional<std::string_view> go_receiver_type(TSNode method, std::string_view source) {
  const GoSymbols& k = GoSymbols::get();
  // The receiver is written before the method's name and parameters, so the first list is the
  // right one. Both `(s Server)` and `(s *Server)` give Server.
  const TSNode receiver = first_child_of(method, k.parameter_list);
  if (ts_node_is_null(receiver)) return std::nullopt;
  std::optional<std::string_view> type;
  for_each_child(receiver, [&](TSNode declaration) {
    if (!is_kind(declaration, k.parameter_declaration)) return true;
    for_each_child(declaration, [&](TSNode child) {
      if (is_kind(child, k.type_identifier)) {
        type = node_text(child, source);
      } else if (is_kind(child, k.pointer_type)) {
        const TSNode pointee = first_child_of(child, k.type_identifier);
        if (!ts_node_is_null(pointee)) type = node_text(pointee, source);
      }
      return !type;
    });
    // Passes the inner loop's stop on to the outer one, so the first type found wins.
    return !type;
  });
  return type;
}

void go_imports(TSNode declaration, std::string_view source, std::vector<std::string>& imports) {
  const GoSymbols& k = GoSymbols::get();
  for_each_child(declaration, [&](TSNode child) {
    // A single import holds its spec directly, a parenthesized group holds a list of specs.
    if (is_kind(child, k.import_spec)) {
      read_import_spec(child, source, imports);
    } else if (is_kind(child, k.import_spec_list)) {
      for_each_child(child, [&](TSNode spec) {
        if (is_kind(spec, k.import_spec)) read_import_spec(spec, source, imports);
      });
    }
  });
}

void go_constants(TSNode declaration, GoFileContext& context) {
  const GoSymbols& k = GoSymbols::get();
  // Every declaration that is not a const is read as a var, so callers must pass only these two
  // kinds.
  const bool is_const = is_kind(declaration, k.const_declaration);
  const TSSymbol spec_kind = is_const ? k.const_spec : k.var_spec;
  const std::string_view kind = is_const ? "constant" : "static";
  for_each_child(declaration, [&](TSNode child) {
    if (is_kind(child, spec_kind)) record_constant(child, kind, context);
  });
}

}  // namespace vantrel::ingest::go
