/*
 * Reads a node's name and its doc comment straight from the syntax tree, holding no state of its
 * own.
 */
#include "parsers/go/go_readers.hpp"

#include <vector>

#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::go {

// The callback returns false at the first match to stop the walk. The view points into source, so
// source must outlive it.
std::optional<std::string_view> go_name_child(TSNode node, std::string_view source, TSSymbol kind) {
  const GoSymbols& k = GoSymbols::get();
  std::optional<std::string_view> name;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol symbol = ts_node_symbol(child);
    if (symbol != kind && symbol != k.type_identifier && symbol != k.field_identifier) return true;
    name = node_text(child, source);
    return false;
  });
  return name;
}

std::optional<std::string> go_doc_comment(TSNode node, std::string_view source) {
  const GoSymbols& k = GoSymbols::get();
  std::vector<std::string_view> lines;  // nearest first
  for (TSNode sibling = ts_node_prev_named_sibling(node); !ts_node_is_null(sibling) && is_kind(sibling, k.comment);
       sibling = ts_node_prev_named_sibling(sibling)) {
    std::string_view text = trim_unicode_space(node_text(sibling, source));
    if (text.size() < 2 || !text.starts_with("//")) break;
    text.remove_prefix(2);
    // One space at most is dropped, so indentation inside a comment survives: "//   x" becomes "
    // x".
    if (text.starts_with(' ')) text.remove_prefix(1);
    lines.push_back(text);
  }
  if (lines.empty()) return std::nullopt;
  std::string doc;
  // The siblings were collected walking upwards, so they are joined in reverse to restore source
  // order.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line != lines.rbegin()) doc.push_back('\n');
    doc.append(*line);
  }
  return doc;
}

}  // namespace vantrel::ingest::go
