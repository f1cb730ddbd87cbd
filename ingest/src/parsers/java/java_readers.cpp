/*
 * Reads the name, modifiers, annotations and doc comment off a declaration node. Each reader looks
 * only at the node's direct children, at the children of its `modifiers`, or at the sibling before
 * it, and never descends into a body. The modifier readers come in two forms, one for a whole
 * declaration and one for a single `modifiers` child, so that a caller already walking the
 * children can feed them in one by one.
 */
#include "parsers/java/java_readers.hpp"

#include "parsers/shared/doc_comment.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::java {

std::optional<std::string_view> java_identifier_text(const JavaSymbols& k, TSNode node, std::string_view source) {
  const TSNode identifier = first_child_of(node, k.identifier);
  if (ts_node_is_null(identifier)) return std::nullopt;
  return node_text(identifier, source);
}

namespace {

// Text with none of the three keywords, such as `static final`, gives "package-private".
std::string_view visibility_written(std::string_view modifiers_text) {
  if (modifiers_text.find("public") != std::string_view::npos) return "public";
  if (modifiers_text.find("protected") != std::string_view::npos) return "protected";
  if (modifiers_text.find("private") != std::string_view::npos) return "private";
  return "package-private";
}

}  // namespace

std::string_view java_visibility(const JavaSymbols& k, TSNode node, std::string_view source) {
  const TSNode modifiers = first_child_of(node, k.modifiers);
  if (ts_node_is_null(modifiers)) return "package-private";
  return visibility_written(node_text(modifiers, source));
}

JavaModifiers java_modifiers(const JavaSymbols& k, TSNode node, std::string_view source) {
  JavaModifiers read;
  bool first = true;
  for_each_child(node, [&](TSNode modifiers) {
    if (!is_kind(modifiers, k.modifiers)) return;
    java_add_modifiers(k, modifiers, source, first, read);
    // Cleared after the first `modifiers` child, so that a later one adds flags and annotations
    // but cannot overwrite the visibility.
    first = false;
  });
  return read;
}

void java_add_modifiers(const JavaSymbols& k, TSNode modifiers, std::string_view source, bool first,
                        JavaModifiers& read) {
  if (first) read.visibility = visibility_written(node_text(modifiers, source));
  for_each_child(modifiers, [&](TSNode child) {
    if (is_kind(child, k.marker_annotation) || is_kind(child, k.annotation)) {
      std::string_view text = node_text(child, source);
      // `@Test(timeout = 5)` is stored as "Test(timeout = 5)".
      if (text.starts_with('@')) text.remove_prefix(1);
      read.annotations.emplace_back(text);
      return;
    }
    const std::string_view text = node_text(child, source);
    // Each flag is or-ed with its earlier value because the callback runs once per child, and a
    // later keyword must not reset what an earlier one set.
    read.is_static = read.is_static || text == "static";
    read.is_abstract = read.is_abstract || text == "abstract";
    read.is_final = read.is_final || text == "final";
    read.is_native = read.is_native || text == "native";
  });
}

std::optional<std::string> java_doc_comment(const JavaSymbols& k, TSNode node, std::string_view source) {
  return java_doc_comment_after(k, ts_node_prev_named_sibling(node), source);
}

std::optional<std::string> java_doc_comment_after(const JavaSymbols& k, TSNode previous, std::string_view source) {
  // Comments are named nodes, so only the nearest one is seen: a Javadoc followed by a `// note`
  // line before the method is not found.
  if (ts_node_is_null(previous) || !(is_kind(previous, k.line_comment) || is_kind(previous, k.block_comment))) {
    return std::nullopt;
  }
  return block_doc_comment(node_text(previous, source));
}

}  // namespace vantrel::ingest::java
