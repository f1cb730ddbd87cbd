#include "parsers/shared/thread_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "parsers/shared/parser_allocation.hpp"
#include "graph/parallel/thread_owned.hpp"

namespace vantrel::ingest {
namespace {

// The runtime's deletion of a parser may allocate; a refusal then lets the rest of the parser go unfreed.
struct ParserDeleter {
  void operator()(TSParser* parser) const noexcept {
    try {
      ts_parser_delete(parser);
    } catch (const std::bad_alloc&) {
    }
  }
};

using ThreadParsers = std::array<std::unique_ptr<TSParser, ParserDeleter>, kGrammarCount>;

ThreadParsers& thread_parsers() { return tessel::graph::parallel::thread_owned<ThreadParsers>(); }

// The parse of `parser`, which is the thread's for `grammar`. A parse refused memory part way leaves the
// parser's stacks and pools in no state the runtime can go on from or even free: the thread lets go of it
// unfreed (its memory is lost, never touched again) and makes a new one at its next parse of the grammar.
TSTree* parse_or_let_go(Grammar grammar, TSParser* parser, std::string_view text, const TSTree* old_tree = nullptr) {
  try {
    return ts_parser_parse_string(parser, old_tree, text.data(), static_cast<std::uint32_t>(text.size()));
  } catch (const std::bad_alloc&) {
    (void)thread_parsers()[static_cast<std::size_t>(grammar)].release();
    throw;
  }
}

}  // namespace

void SyntaxTreeDeleter::operator()(TSTree* tree) const noexcept {
  try {
    ts_tree_delete(tree);
  } catch (const std::bad_alloc&) {
  }
}

TSParser* thread_parser(Grammar grammar) {
  use_refusing_parser_allocation();
  auto& slot = thread_parsers()[static_cast<std::size_t>(grammar)];
  if (!slot) {
    slot.reset(ts_parser_new());
    ts_parser_set_language(slot.get(), grammar_language(grammar));
  }
  return slot.get();
}

SyntaxTree parse_with_thread_parser(Grammar grammar, std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return SyntaxTree();
  return SyntaxTree(parse_or_let_go(grammar, thread_parser(grammar), text));
}

SyntaxTree reparse_with_thread_parser(Grammar grammar, const TSTree& old_tree, std::span<const TSInputEdit> edits,
                                      std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return SyntaxTree();
  const SyntaxTree edited(ts_tree_copy(&old_tree));
  for (const TSInputEdit& edit : edits) ts_tree_edit(edited.get(), &edit);
  return SyntaxTree(parse_or_let_go(grammar, thread_parser(grammar), text, edited.get()));
}

SyntaxTree parse_range_with_thread_parser(Grammar grammar, std::string_view text, const TSRange& range) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max() || range.start_byte > range.end_byte ||
      range.end_byte > text.size()) {
    return SyntaxTree();
  }
  TSParser* parser = thread_parser(grammar);
  if (!ts_parser_set_included_ranges(parser, &range, 1)) return SyntaxTree();
  SyntaxTree tree(parse_or_let_go(grammar, parser, text));
  // The parser is the thread's for every later file: it goes back to reading whole texts.
  ts_parser_set_included_ranges(parser, nullptr, 0);
  return tree;
}

}  // namespace vantrel::ingest
