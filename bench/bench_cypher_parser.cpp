// Parsing a typical agent statement, a parse-cache hit, and a plain copy of the parsed statement in the same
// run: the ratio hit / copy shows what the cache adds beyond the copy it must make.
#include <benchmark/benchmark.h>

#include <string>

#include "graph/languages/cypher/semantic/parse_cache.hpp"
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

// Inline pattern values nested `depth` levels deep: each level a node whose property value is a list holding
// the next node, read first as a pattern comprehension, then as a list. The complexity fit over the token count
// shows whether a level costs the same at every depth.
std::string nested_pattern_values(int depth) {
  std::string text = "MATCH ";
  for (int k = 0; k < depth; ++k) text += "(n {a: [";
  text += "1";
  for (int k = 0; k < depth; ++k) text += "]})";
  return text + " RETURN n";
}

// Parses `text` in the loop and reports its tokens (the complexity's N) and the tokens the parser read.
void parse_repeatedly(benchmark::State& state, const std::string& text) {
  ParseWork work;
  for (auto _ : state) {
    auto q = parse_statement(text, work);
    benchmark::DoNotOptimize(q);
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(work.tokens));
  state.counters["tokens"] = static_cast<double>(work.tokens);
  state.counters["token_reads"] = static_cast<double>(work.consumed);
}

void BM_ParseNestedPatternValues(benchmark::State& state) {
  parse_repeatedly(state, nested_pattern_values(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseNestedPatternValues)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(240)->Complexity()->Unit(benchmark::kMicrosecond);

// The same number of tokens without nesting: a flat IN list, the baseline of the nested case.
void BM_ParseFlatListOfSameLength(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  ParseWork nested;
  (void)parse_statement(nested_pattern_values(depth), nested);
  std::string text = "MATCH (n) WHERE n.a IN [0";
  for (std::size_t k = 1; 2 * k + 10 < nested.tokens; ++k) text += ", " + std::to_string(k);
  text += "] RETURN n";
  parse_repeatedly(state, text);
}
BENCHMARK(BM_ParseFlatListOfSameLength)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(240)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
