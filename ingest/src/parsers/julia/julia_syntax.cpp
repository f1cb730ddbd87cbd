/*
 * Helpers the Julia walks share to pick children out of a node and to turn node text into names,
 * docstrings and previews. A child that is not there comes back as a null node, which `is_kind`
 * treats as no match. Functions that return a `string_view` point into the text they were given,
 * which must outlive the result.
 */
#include "parsers/julia/julia_syntax.hpp"

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::julia {

TSNode julia_child_of_kind(TSNode node, TSSymbol kind) {
  TSNode found{};
  for_each_child(node, [&](TSNode child) {
    // Returning true goes on to the next child, false stops at the first match.
    if (!ts_node_is_named(child) || ts_node_symbol(child) != kind) return true;
    found = child;
    return false;
  });
  return found;
}

TSNode julia_named_child(TSNode node, std::uint32_t index) {
  if (index >= ts_node_named_child_count(node)) return TSNode{};
  return ts_node_named_child(node, index);
}

TSNode julia_last_named_child(TSNode node) {
  const std::uint32_t count = ts_node_named_child_count(node);
  return count == 0 ? TSNode{} : ts_node_named_child(node, count - 1);
}

std::vector<TSNode> julia_nodes_after(TSNode node, TSNode marker) {
  std::vector<TSNode> after;
  // Compared by byte offset, so `marker` may also lie deeper than a direct child.
  const std::uint32_t end = ts_node_end_byte(marker);
  for_each_child(node, [&](TSNode child) {
    if (ts_node_is_named(child) && ts_node_start_byte(child) >= end) after.push_back(child);
  });
  return after;
}

std::optional<std::string> julia_docstring(const JuliaSymbols& k, TSNode definition, TSNode previous,
                                           std::string_view source) {
  if (!is_kind(previous, k.string_literal)) return std::nullopt;
  // A string ending on row 4 documents a definition starting on row 5; a blank line between them
  // breaks the link.
  if (ts_node_end_point(previous).row + 1 != ts_node_start_point(definition).row) return std::nullopt;
  const std::string_view text = trim_unicode_space(julia_unquoted(node_text(previous, source)));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string_view julia_unquoted(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

std::string_view julia_symbol_name(std::string_view text) {
  if (!text.starts_with(':') || text.size() < 2) return text;
  text.remove_prefix(1);
  // `:(==)` is `(==)` here and becomes `==`; `:foo` has no parentheses and stays `foo`.
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
  return text;
}

bool is_short_function_definition(const JuliaSymbols& k, TSNode assignment) {
  // Peels the return type and `where` clauses off the left side: `f(x::T)::Int where T = x` goes
  // from the where expression to the typed expression to the call `f(x::T)`. A null node matches
  // no kind and ends the loop.
  TSNode node = julia_named_child(assignment, 0);
  while (is_kind(node, k.where_expression) || is_kind(node, k.typed_expression)) node = julia_named_child(node, 0);
  return is_kind(node, k.call_expression);
}

std::string julia_value_preview(std::string_view text) { return std::string(utf8_first_chars(text, 100)); }

std::string julia_qualified_name(std::string_view module, std::string_view name) {
  if (module.empty()) return std::string(name);
  std::string out(module);
  out.push_back('.');
  out.append(name);
  return out;
}

std::string julia_visibility(std::string_view name) { return name.starts_with('_') ? "private" : "public"; }

}  // namespace vantrel::ingest::julia
