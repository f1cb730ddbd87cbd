/*
 * Workers draw file indexes from a shared counter, parse each text with their own parser and add
 * up syntax tree nodes, so the result depends on the tree and grammar but not on the thread count.
 */
#include "support/raw_parse.hpp"

#include <tree_sitter/api.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "parsers/grammar.hpp"

namespace vantrel::bench {

std::size_t parse_all_python(const SourceTree& tree, unsigned threads) {
  return parse_all(tree, ingest::Grammar::Python, threads);
}

std::size_t parse_all(const SourceTree& tree, ingest::Grammar grammar, unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> nodes{0};
  auto worker = [&] {
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
    ts_parser_set_language(parser.get(), ingest::grammar_language(grammar));
    std::size_t local = 0;
    for (std::size_t i = next++; i < tree.contents.size(); i = next++) {
      const std::string& text = tree.contents[i];
      TSTree* parsed = ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size()));
      // The count includes the root itself and must be read before the tree is deleted.
      local += ts_node_descendant_count(ts_tree_root_node(parsed));
      ts_tree_delete(parsed);
    }
    nodes += local;
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread is a worker too; with 0 or 1 threads it does all the
  // work.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  return nodes;
}

}  // namespace vantrel::bench
