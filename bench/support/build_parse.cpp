/*
 * Parses a source tree and deduplicates the result, borrowing a parser pool from a process-wide
 * map so that repeated calls at one width do not pay for thread start-up again.
 */
#include "support/build_parse.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "builder/dedup_parse_result.hpp"
#include "builder/parse_source_tree.hpp"
#include "parsers/mod/parser_pool.hpp"

namespace vantrel::bench {

namespace {

ingest::ParserPool& pool_of_width(unsigned threads) {
  static std::mutex lock;
  static std::map<unsigned, std::unique_ptr<ingest::ParserPool>> pools;
  // The lock covers lookup and creation only; the returned reference outlives it because no entry
  // is ever erased.
  const std::lock_guard guard(lock);
  auto& pool = pools[threads];
  if (!pool) pool = std::move(*ingest::create_parser_pool(threads));
  return *pool;
}

}  // namespace

ingest::ParseResult parse_tree_as_build(const char* root, unsigned threads) {
  const std::filesystem::path roots[] = {root};
  ingest::SourceParseSetup setup;
  setup.pool = &pool_of_width(threads);
  ingest::ParseResult parse = ingest::parse_source_tree(roots, root, false, std::nullopt, setup);
  ingest::dedup_parse_result(parse);
  return parse;
}

}  // namespace vantrel::bench
