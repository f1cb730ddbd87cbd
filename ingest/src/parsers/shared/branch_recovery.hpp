#pragma once

#include <tree_sitter/api.h>

#include <functional>
#include <string_view>
#include <vector>

#include "parsers/grammar.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/thread_parser.hpp"

namespace vantrel::ingest {

// A language's walk of one tree: fills `result` (and the file record's imports and marks) from the tree under
// `root`, reading names from the source text the caller holds. It records the definitions of the children of
// `root` for which `wanted` holds; it may pass over a nested definition for which `wanted` does not hold, but
// keeps every type it reads (a type's first definition is the one its record keeps).
using TreeWalk = std::function<void(TSNode root, ParsedFile& file, ParseResult& result,
                                    const std::function<bool(TSNode child)>& wanted)>;

// Walks `written`, the tree of `grammar_text` as written, whose rejected regions (syntax_error_regions) are
// `written_rejected`. Where the grammar rejects part of the text and the text holds
// preprocessor conditionals, it also parses the branch copies (conditional_branches.hpp); when one of them is
// rejected in fewer lines, the records come from that copy, joined by the records the other readings make
// wholly within lines it blanked (the definitions of the branches it does not read). The file record
// is always the one the walk of the text as written fills, so its imports and marks read every branch.
void walk_reading_branches(Grammar grammar, std::string_view grammar_text, TSNode written,
                           const std::vector<LineSpan>& written_rejected, ParsedFile& file, ParseResult& result,
                           const TreeWalk& walk);

}  // namespace vantrel::ingest
