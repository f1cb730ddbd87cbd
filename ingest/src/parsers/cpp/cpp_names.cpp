/*
 * Turns tree-sitter nodes of C and C++ code into the texts a record needs: simple names, written
 * scopes, signatures and doc comments. Name lookup scans a node's children and hands qualified and
 * template names to a loop that descends to the innermost name. Upper-snake words among plain
 * identifiers are passed over as macros, and the type lookup takes one back only where a body
 * shows that it is the type's own name. The functions keep no state between calls.
 */
#include "parsers/cpp/cpp_names.hpp"

#include <cctype>
#include <vector>

#include "parsers/shared/doc_comment.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::cpp {
// Takes the first direct child that yields a name. The upper-snake test applies to plain
// identifiers only, so `LIB_API` before `Widget` is skipped, while operators, destructors and the
// last part of a qualified name are taken as written.
std::optional<std::string_view> cpp_name(const CppSymbols& k, TSNode node, TSSymbol kind, std::string_view source) {
  std::optional<std::string_view> name;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol symbol = ts_node_symbol(child);
    if (symbol == k.operator_name || symbol == k.destructor_name) {
      name = node_text(child, source);
    } else if (symbol == k.template_method || symbol == k.template_function || symbol == k.qualified_identifier) {
      name = cpp_name_of_node(k, child, source);
    } else if (symbol == kind || symbol == k.identifier || symbol == k.field_identifier ||
               symbol == k.type_identifier) {
      const std::string_view text = node_text(child, source);
      if (!is_upper_snake_identifier(text)) name = text;
    }
    return !name.has_value();
  });
  return name;
}

std::optional<std::string_view> cpp_type_name(const CppSymbols& k, TSNode specifier, std::string_view source) {
  if (auto name = cpp_name(k, specifier, k.type_identifier, source)) return name;
  // With a member or enumerator list the name field is the type's own name even in upper-snake
  // case, as in `struct FILE_HDR { ... }`. Without one the word may be a macro, and no name is
  // given.
  if (ts_node_is_null(first_child_of(specifier, k.field_declaration_list)) &&
      ts_node_is_null(first_child_of(specifier, k.enumerator_list))) {
    return std::nullopt;
  }
  TSNode name = ts_node_child_by_field_id(specifier, k.field_name);
  // A specialization (`class Action<R(Args...)> { ... }`) defines members of the template it specializes: it is
  // named by the template's name.
  if (!ts_node_is_null(name) && is_kind(name, k.template_type)) name = ts_node_child_by_field_id(name, k.field_name);
  if (ts_node_is_null(name) || !is_kind(name, k.type_identifier)) return std::nullopt;
  return node_text(name, source);
}

// Each pass steps to a child, so the loop ends: `a::b<T>::f<int>` goes through the qualified names
// to `f<int>` and then to `f`.
std::optional<std::string_view> cpp_name_of_node(const CppSymbols& k, TSNode node, std::string_view source) {
  // A loop, not recursion: qualified names nest one level per "::", and a file may write any number of them.
  for (;;) {
    const TSSymbol symbol = ts_node_symbol(node);
    if (symbol == k.identifier || symbol == k.field_identifier || symbol == k.type_identifier ||
        symbol == k.operator_name || symbol == k.destructor_name) {
      return node_text(node, source);
    }
    if (symbol == k.template_function || symbol == k.template_method) {
      TSNode name = ts_node_child_by_field_id(node, k.field_name);
      if (ts_node_is_null(name)) {
        if (ts_node_child_count(node) == 0) return std::nullopt;
        name = ts_node_child(node, 0);
      }
      node = name;
    } else if (symbol == k.qualified_identifier) {
      const std::uint32_t named = ts_node_named_child_count(node);
      if (named == 0) return std::nullopt;
      // The last named child is the part after the "::", which may itself be qualified.
      node = ts_node_named_child(node, named - 1);
    } else {
      return std::nullopt;
    }
  }
}

// Lists the scopes from the outermost inwards: `fmt::formatter<T>::format` gives `fmt` and
// `formatter`, without template arguments. A name that is not qualified gives none.
NameScopes cpp_name_scopes(const CppSymbols& k, TSNode node, std::string_view source) {
  NameScopes out;
  // A loop for the same reason as above: one level per "::".
  while (is_kind(node, k.qualified_identifier)) {
    const TSNode scope = ts_node_child_by_field_id(node, k.field_scope);
    if (!ts_node_is_null(scope)) {
      TSNode scope_name = scope;
      // Overwritten at each level, so that it ends up describing the innermost scope.
      out.last_is_template = is_kind(scope, k.template_type);
      if (out.last_is_template) scope_name = ts_node_child_by_field_id(scope, k.field_name);
      if (!ts_node_is_null(scope_name)) out.scopes.push_back(node_text(scope_name, source));
    }
    node = ts_node_child_by_field_id(node, k.field_name);
  }
  return out;
}

namespace {

// The upper-snake words written on the node's line just before it (`LIB_NORETURN LIB_API` of
// `LIB_NORETURN LIB_API void fail();`): specifier macros, blanked for the grammar, so outside the node.
std::string_view leading_macros(TSNode node, std::string_view source) {
  const std::size_t start = ts_node_start_byte(node);
  // `from` is the start of the earliest macro accepted so far, `at` the place the backward scan
  // has reached.
  std::size_t from = start;
  std::size_t at = start;
  for (;;) {
    while (at > 0 && (source[at - 1] == ' ' || source[at - 1] == '\t')) --at;
    std::size_t word = at;
    while (word > 0 && (std::isalnum(static_cast<unsigned char>(source[word - 1])) || source[word - 1] == '_')) {
      --word;
    }
    const std::string_view text = source.substr(word, at - word);
    // An underscore is required, so a short word such as `T` is not taken for a macro. At a line
    // break the word is empty, which ends the scan too.
    if (text.find('_') == std::string_view::npos || !is_upper_snake_identifier(text)) break;
    from = word;
    at = word;
  }
  // Drops the blanks between the last macro and the node. If no macro was accepted, `from` equals
  // `start` and the result is empty.
  std::size_t end = start;
  while (end > from && (source[end - 1] == ' ' || source[end - 1] == '\t')) --end;
  return source.substr(from, end - from);
}

}  // namespace

// Joins the macros and the children before the body with single spaces: `int f(int n) { ... }`
// gives `int f(int n)`. White space inside a child stays as written.
std::string cpp_signature(const CppSymbols& k, TSNode node, std::string_view source) {
  std::string signature(leading_macros(node, source));
  bool first = signature.empty();
  for_each_child(node, [&](TSNode child) {
    const TSSymbol symbol = ts_node_symbol(child);
    // Stopping here keeps bodies out, including the empty braces of `void flush() override{};`,
    // which are read as an initializer list.
    if (symbol == k.compound_statement || symbol == k.field_declaration_list || symbol == k.try_statement ||
        symbol == k.initializer_list) {
      return false;
    }
    if (!first) signature += ' ';
    signature += node_text(child, source);
    first = false;
    return true;
  });
  return signature;
}

std::optional<std::string> cpp_doc_comment(const CppSymbols& k, TSNode previous, std::string_view source) {
  if (ts_node_is_null(previous) || !is_kind(previous, k.comment)) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(node_text(previous, source));
  if (trimmed.size() > 2 && trimmed.starts_with("/**")) return block_doc_comment(trimmed);
  if (!trimmed.starts_with("///")) return std::nullopt;
  std::vector<std::string_view> lines;  // nearest first
  for (TSNode comment = previous; !ts_node_is_null(comment) && is_kind(comment, k.comment);
       comment = ts_node_prev_named_sibling(comment)) {
    std::string_view line = trim_unicode_space(node_text(comment, source));
    if (!line.starts_with("///")) break;
    line.remove_prefix(3);
    // Only one space goes, so deeper indentation within the comment survives.
    if (line.starts_with(' ')) line.remove_prefix(1);
    lines.push_back(line);
  }
  std::string joined;
  // The lines were gathered from the bottom up, so they are joined in reverse to restore source
  // order.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line != lines.rbegin()) joined += '\n';
    joined += *line;
  }
  return joined;
}

}  // namespace vantrel::ingest::cpp
