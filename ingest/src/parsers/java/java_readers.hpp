#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/java/java_symbols.hpp"

namespace vantrel::ingest::java {

// The small readers every Java declaration builder applies to a declaration node.

// The text of the first direct `identifier` child.
std::optional<std::string_view> java_identifier_text(const JavaSymbols& k, TSNode node, std::string_view source);

// "public", "protected", "private" or "package-private", read from the first `modifiers` child's text.
std::string_view java_visibility(const JavaSymbols& k, TSNode node, std::string_view source);

// What the `modifiers` children of a declaration state, read in one pass over its children and theirs.
struct JavaModifiers {
  std::string_view visibility = "package-private";  // as java_visibility reads it
  // Whether a `modifiers` child holds a child whose text is exactly the keyword (an annotation mentioning the
  // word does not count).
  bool is_static = false;
  bool is_abstract = false;
  bool is_final = false;
  bool is_native = false;
  // The annotations of the `modifiers` children, each without its leading "@", arguments as written.
  std::vector<std::string> annotations;
};
JavaModifiers java_modifiers(const JavaSymbols& k, TSNode node, std::string_view source);
// Adds what one `modifiers` child states to `read`; `first` when it is the declaration's first such child,
// whose text alone gives the visibility.
void java_add_modifiers(const JavaSymbols& k, TSNode modifiers, std::string_view source, bool first,
                        JavaModifiers& read);

// The Javadoc comment that is the node's previous named sibling, without its markers; none for any other
// comment.
std::optional<std::string> java_doc_comment(const JavaSymbols& k, TSNode node, std::string_view source);
// The same, given that previous named sibling (null when there is none): a walk over a body's members has it at
// hand, where finding it from the node again descends from the parent each time.
std::optional<std::string> java_doc_comment_after(const JavaSymbols& k, TSNode previous, std::string_view source);

inline std::uint32_t line_of(TSNode node) { return ts_node_start_point(node).row + 1; }
inline std::uint32_t end_line_of(TSNode node) { return ts_node_end_point(node).row + 1; }

}  // namespace vantrel::ingest::java
