#include "parsers/shared/thread_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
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

}  // namespace vantrel::ingest
