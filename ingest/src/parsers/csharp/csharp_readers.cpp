/*
 * Reads names, modifiers, attributes, doc comments and type names from C# nodes and from the text
 * of written types. The node readers look at a declaration's children or walk back over its
 * preceding siblings, and they change no shared state. The text readers build on each other:
 * declared_type_name rejects what names no type, generic_simple_name cuts the text down, and
 * written_type_arguments supplies the arity. Returned string views point into the source or at the
 * caller's default or a literal.
 */
#include "parsers/csharp/csharp_readers.hpp"

#include <deque>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::csharp {

std::optional<std::string_view> csharp_name(const CSharpSymbols& k, TSNode node, std::string_view source) {
  // The field is tried first because a return type can be an identifier too: in `Foo Bar()` the
  // first identifier child is Foo, not the method's name.
  const TSNode name = ts_node_child_by_field_id(node, k.field_name);
  if (!ts_node_is_null(name) && is_kind(name, k.identifier)) return node_text(name, source);
  const TSNode identifier = first_child_of(node, k.identifier);
  if (ts_node_is_null(identifier)) return std::nullopt;
  return node_text(identifier, source);
}

bool csharp_has_modifier(const CSharpSymbols& k, TSNode node, std::string_view source, std::string_view word) {
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    found = is_kind(child, k.modifier) && node_text(child, source) == word;
    // Stopping at the match matters, since the next child would overwrite `found`.
    return !found;
  });
  return found;
}

std::string_view csharp_visibility(const CSharpSymbols& k, TSNode node, std::string_view source,
                                   std::string_view default_visibility) {
  bool is_private = false, is_protected = false, is_internal = false;
  std::string_view first_access;
  for_each_child(node, [&](TSNode child) {
    if (!is_kind(child, k.modifier)) return;
    const std::string_view word = node_text(child, source);
    is_private |= word == "private";
    is_protected |= word == "protected";
    is_internal |= word == "internal";
    if (first_access.empty() &&
        (word == "public" || word == "private" || word == "protected" || word == "internal")) {
      first_access = word;
    }
  });
  // The pairs are tested before the single word: for `protected internal`, first_access holds only
  // "protected".
  if (is_protected && is_internal) return "protected internal";
  if (is_private && is_protected) return "private protected";
  return first_access.empty() ? default_visibility : first_access;
}

std::vector<std::string> csharp_attributes(const CSharpSymbols& k, TSNode node, std::string_view source) {
  std::deque<std::string> names;
  const auto take_list = [&](TSNode list) {
    for_each_child(list, [&](TSNode attribute) {
      if (!is_kind(attribute, k.attribute)) return;
      if (auto name = csharp_name(k, attribute, source)) names.emplace_front(*name);
    });
  };
  // The grammar puts the lists written before a declaration inside the declaration node; lists standing before
  // it as siblings (comments between them passed over) count as well. Both are read nearest list first.
  std::vector<TSNode> own_lists;
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, k.attribute_list)) own_lists.push_back(child);
  });
  // For [A, B] [C] the reversed loop takes C, then A, then B, each to the front, which leaves B,
  // A, C.
  for (auto list = own_lists.rbegin(); list != own_lists.rend(); ++list) take_list(*list);
  for (TSNode sibling = ts_node_prev_named_sibling(node); !ts_node_is_null(sibling);
       sibling = ts_node_prev_named_sibling(sibling)) {
    if (is_kind(sibling, k.comment)) continue;
    if (!is_kind(sibling, k.attribute_list)) break;
    take_list(sibling);
  }
  return {names.begin(), names.end()};
}

std::optional<std::string> csharp_doc_comment(const CSharpSymbols& k, TSNode node, std::string_view source) {
  std::deque<std::string_view> lines;
  for (TSNode sibling = ts_node_prev_named_sibling(node); !ts_node_is_null(sibling);
       sibling = ts_node_prev_named_sibling(sibling)) {
    if (is_kind(sibling, k.attribute_list)) continue;
    if (!is_kind(sibling, k.comment)) break;
    std::string_view text = trim_unicode_space(node_text(sibling, source));
    if (text.size() < 3 || !text.starts_with("///")) break;
    text.remove_prefix(3);
    // Only one space goes, so deeper indentation in the comment survives. A bare `///` adds an
    // empty line to the result.
    if (text.starts_with(' ')) text.remove_prefix(1);
    lines.push_front(text);
  }
  if (lines.empty()) return std::nullopt;
  std::string doc;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) doc += '\n';
    doc.append(lines[i]);
  }
  return doc;
}

std::size_t written_type_arguments(std::string_view text) {
  const std::size_t angle = text.find('<');
  if (angle == std::string_view::npos) return 0;
  std::size_t depth = 0;
  // The count starts at one because commas separate arguments. In `Map<(int, string), V>` the
  // comma inside the parentheses is at depth 2 and is ignored, the next is at depth 1, and the
  // result is 2.
  std::size_t count = 1;
  for (std::size_t i = angle; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' || c == '(' || c == '[') {
      ++depth;
    } else if (c == '>' || c == ')' || c == ']') {
      if (depth == 0 || --depth == 0) break;
    } else if (c == ',' && depth == 1) {
      ++count;
    }
  }
  return count;
}

std::string generic_simple_name(std::string_view text) {
  // The arguments are counted before the cut removes them, and the cut comes before the search for
  // the last dot: in `Map<K, N.V>` that dot would otherwise be the one inside the arguments.
  const std::size_t arguments = written_type_arguments(text);
  text = trim_unicode_space(text.substr(0, text.find('<')));
  if (const std::size_t dot = text.rfind('.'); dot != std::string_view::npos) text.remove_prefix(dot + 1);
  std::string name(text);
  if (arguments > 0) name.append("`").append(std::to_string(arguments));
  return name;
}

std::string declared_type_name(std::string_view written) {
  while (!written.empty() && (written.back() == '?' || written.back() == ' ')) written.remove_suffix(1);
  // The nullable marks had to go first, so that `int[]?` is seen to end in a bracket and gives an
  // empty name. `List<int[]>` ends in `>` and passes as ``List`1``.
  if (written.empty() || written.back() == ']' || written.back() == ')' || written.back() == '*') return {};
  return generic_simple_name(written);
}

}  // namespace vantrel::ingest::csharp
