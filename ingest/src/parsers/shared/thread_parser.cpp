#include "parsers/shared/thread_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace vantrel::ingest {
namespace {

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

}  // namespace

TSParser* thread_parser(Grammar grammar) {
  thread_local std::array<std::unique_ptr<TSParser, ParserDeleter>, kGrammarCount> parsers;
  auto& slot = parsers[static_cast<std::size_t>(grammar)];
  if (!slot) {
    slot.reset(ts_parser_new());
    ts_parser_set_language(slot.get(), grammar_language(grammar));
  }
  return slot.get();
}

SyntaxTree parse_with_thread_parser(Grammar grammar, std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return SyntaxTree(nullptr, ts_tree_delete);
  return SyntaxTree(ts_parser_parse_string(thread_parser(grammar), nullptr, text.data(),
                                           static_cast<std::uint32_t>(text.size())),
                    ts_tree_delete);
}

SyntaxTree parse_range_with_thread_parser(Grammar grammar, std::string_view text, const TSRange& range) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max() || range.start_byte > range.end_byte ||
      range.end_byte > text.size()) {
    return SyntaxTree(nullptr, ts_tree_delete);
  }
  TSParser* parser = thread_parser(grammar);
  if (!ts_parser_set_included_ranges(parser, &range, 1)) return SyntaxTree(nullptr, ts_tree_delete);
  SyntaxTree tree(ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size())),
                  ts_tree_delete);
  // The parser is the thread's for every later file: it goes back to reading whole texts.
  ts_parser_set_included_ranges(parser, nullptr, 0);
  return tree;
}

}  // namespace vantrel::ingest
