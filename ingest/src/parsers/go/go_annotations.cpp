/*
 * Searches the raw source for annotation keywords and asks the tree which node covers each hit.
 * The tree must come from the same source, since byte offsets link the two.
 */
#include "parsers/go/go_annotations.hpp"

#include <algorithm>

#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::go {

std::optional<std::vector<Annotation>> go_annotations(TSNode root, std::string_view source) {
  const GoSymbols& k = GoSymbols::get();
  std::vector<Annotation> found;
  std::size_t at = 0;
  // Keyword offsets ascend, so the comments holding them come in document order, each once.
  while ((at = find_annotation_keyword(source, at)) != std::string_view::npos) {
    const auto offset = static_cast<std::uint32_t>(at);
    const TSNode node = ts_node_descendant_for_byte_range(root, offset, offset + 1);
    if (!is_kind(node, k.comment)) {
      ++at;
      continue;
    }
    for (Annotation& annotation : scan_comment_annotations(node_text(node, source), start_line(node))) {
      found.push_back(std::move(annotation));
    }
    // Continues behind the comment, so one holding two keywords is scanned once; the lower bound
    // of at + 1 guarantees that the loop advances.
    at = std::max<std::size_t>(ts_node_end_byte(node), at + 1);
  }
  if (found.empty()) return std::nullopt;
  return found;
}

}  // namespace vantrel::ingest::go
