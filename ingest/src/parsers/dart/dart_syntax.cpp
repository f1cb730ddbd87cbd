/*
 * Answers small questions about Dart nodes and source text: which child a node has, what a type,
 * declaration or URI is called, and how names are joined. The functions share no state, and the
 * source passed in must be the text the tree was parsed from. Results typed as string_view are cut
 * from the caller's text and live only as long as it does, while those typed as string are copies.
 */
#include "parsers/dart/dart_syntax.hpp"

#include <vector>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::dart {

bool has_child_of_kind(TSNode node, std::string_view kind) {
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    found = ts_node_type(child) == kind;
    // Stops at the first match; going on would let the next child overwrite found with false.
    return !found;
  });
  return found;
}

TSNode first_named_child_of_kind(TSNode node, TSSymbol kind) {
  TSNode found{};
  for_each_child(node, [&](TSNode child) {
    if (!ts_node_is_named(child) || ts_node_symbol(child) != kind) return true;
    found = child;
    return false;
  });
  return found;
}

std::string_view dart_base_type_name(std::string_view text) {
  text = trim_unicode_space(text);
  std::size_t end = 0;
  // `Function(int)?` ends at the parenthesis and gives Function.
  while (end < text.size() && text[end] != '<' && text[end] != '?' && text[end] != '(' &&
         unicode_space_length(text, end) == 0) {
    ++end;
  }
  return trim_unicode_space(text.substr(0, end));
}

std::string dart_preview_text(std::string_view text) {
  const std::string collapsed = collapse_unicode_space(text);
  return std::string(utf8_first_chars(collapsed, 100));
}

std::optional<std::string> dart_uri_text(const DartSymbols& k, TSNode node, std::string_view source) {
  TSNode literal{};
  walk_subtree(node, [&](TSNode visited) {
    // The test on literal keeps the first string even when the walk goes on to later siblings.
    if (!ts_node_is_null(literal) || !ts_node_is_named(visited)) return false;
    if (ts_node_symbol(visited) != k.string_literal) return true;
    literal = visited;
    return false;
  });
  if (ts_node_is_null(literal)) return std::nullopt;
  std::string_view text = trim_unicode_space(node_text(literal, source));
  // The size test keeps a lone quote from counting as both its opening and its closing mark.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}

std::string dart_import_module(std::string_view uri, std::string_view package) {
  constexpr std::string_view kPackage = "package:";
  if (package.empty() || !uri.starts_with(kPackage)) return std::string(uri);
  const std::string_view rest = uri.substr(kPackage.size());
  const std::size_t slash = rest.find('/');
  // For package foo, `package:foo/src/a.dart` splits into src and a.dart and becomes
  // foo.lib.src.a, while `package:bar/a.dart` returns unchanged.
  if (slash == std::string_view::npos || rest.substr(0, slash) != package) return std::string(uri);
  std::vector<std::string_view> pieces;
  std::string_view path = rest.substr(slash + 1);
  for (;;) {
    const std::size_t next = path.find('/');
    pieces.push_back(path.substr(0, next));
    if (next == std::string_view::npos) break;
    path.remove_prefix(next + 1);
  }
  std::string_view& last = pieces.back();
  if (last.size() > 4 && last.ends_with(".dart")) last.remove_suffix(5);
  // A path that ends in a slash, or whose last piece is just `.dart`, names no file, so the URI
  // stays as written.
  if (last.empty()) return std::string(uri);
  std::string module(package);
  module.append(".lib");
  for (std::string_view piece : pieces) module.append(".").append(piece);
  return module;
}

std::optional<std::string_view> dart_declaration_name(const DartSymbols& k, TSNode node, std::string_view source) {
  TSNode name = ts_node_child_by_field_id(node, k.field_name);
  if (ts_node_is_null(name) && is_kind(node, k.mixin_declaration)) name = first_named_child_of_kind(node, k.identifier);
  if (ts_node_is_null(name)) return std::nullopt;
  return node_text(name, source);
}

std::string dart_visibility(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // `Point._raw` is private by its last segment, `_Point.raw` public.
  const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return last.starts_with('_') ? "private" : "public";
}

std::string dart_qualified_name(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string out(prefix);
  out.push_back('.');
  out.append(name);
  return out;
}

}  // namespace vantrel::ingest::dart
