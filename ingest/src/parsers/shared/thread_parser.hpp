#pragma once

#include <memory>
#include <span>
#include <string_view>

#include <tree_sitter/api.h>

#include "parsers/grammar.hpp"

namespace vantrel::ingest {

// The calling thread's tree-sitter parser for `grammar`, created on the thread's first use of that grammar and
// kept until the thread ends. Every thread thus owns one parser per grammar; a parse borrows it exclusively
// and must not hold it across another parse of the same grammar on this thread.
TSParser* thread_parser(Grammar grammar);

// Frees a tree. The runtime's release of a tree allocates a work stack as it goes; where memory is refused
// then, what is left of the tree is let go unfreed, so that the refusal never escapes a destructor.
struct SyntaxTreeDeleter {
  void operator()(TSTree* tree) const noexcept;
};

using SyntaxTree = std::unique_ptr<TSTree, SyntaxTreeDeleter>;

// The tree of `text` from the calling thread's parser for `grammar` (no earlier tree: nothing incremental). Null
// when the text is too large for the tree's 32-bit byte offsets or the parser gives no tree.
SyntaxTree parse_with_thread_parser(Grammar grammar, std::string_view text);

// The tree of `text`, a version of the text `old_tree` was parsed from changed as `edits` say: the subtrees
// the edits leave untouched are taken over rather than parsed again. `old_tree` itself is not changed.
SyntaxTree reparse_with_thread_parser(Grammar grammar, const TSTree& old_tree, std::span<const TSInputEdit> edits,
                                      std::string_view text);

// The tree of the part of `text` within `range` alone, its nodes at their positions in the whole text (a macro
// body read as code). Null as above, or when the range lies outside the text.
SyntaxTree parse_range_with_thread_parser(Grammar grammar, std::string_view text, const TSRange& range);

}  // namespace vantrel::ingest
