// Parsing a typical agent statement, a parse-cache hit, and a plain copy of the parsed statement in the same
// run: the ratio hit / copy shows what the cache adds beyond the copy it must make.
#include <benchmark/benchmark.h>

#include <string>

#include "graph/languages/cypher/parse_cache.hpp"
#include "graph/languages/cypher/parser/statement.hpp"

namespace {

using namespace tessel::graph::languages::cypher;

// About 200 characters: MATCH ... WHERE ... RETURN ... ORDER BY ... LIMIT.
const std::string kStatement =
    "MATCH (f:Function)-[:CALLS*1..3]->(g:Function {language: 'python'}) WHERE f.name STARTS WITH $prefix AND "
    "g.file CONTAINS 'src/' AND NOT g.deprecated RETURN g.name AS name, count(*) AS calls ORDER BY calls DESC "
    "LIMIT 25";

void BM_ParseStatement(benchmark::State& state) {
  for (auto _ : state) {
    auto q = parse_statement(kStatement);
    benchmark::DoNotOptimize(q);
  }
  state.SetLabel(std::to_string(kStatement.size()) + " chars");
}
BENCHMARK(BM_ParseStatement)->Unit(benchmark::kMicrosecond);

void BM_ParseCacheHit(benchmark::State& state) {
  ParseCache cache;
  (void)cache.parse(kStatement);
  for (auto _ : state) {
    auto q = cache.parse(kStatement);
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_ParseCacheHit)->Unit(benchmark::kMicrosecond);

void BM_CopyParsedStatement(benchmark::State& state) {
  const CypherQuery parsed = *parse_statement(kStatement);
  for (auto _ : state) {
    CypherQuery copy = parsed;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyParsedStatement)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
