// Writing an answer for the wire: a tool result whose text content block carries the preview of 534 rows of
// caller ids and names (the shape a bounded `cypher_query` of a much-called function answers with), written by
// the library's compact dump, by the server's own writer, and by the transport's bounded dump that uses it.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "server/core/json_length.hpp"
#include "server/stdio/bounded_dump.hpp"

namespace {

nlohmann::json answer_message() {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < 534; ++i) {
    const std::string name = "caller_" + std::to_string(i);
    rows.push_back({{{"String", "engine/src/graph/languages/cypher/executor/f" + std::to_string(i) + ".cpp::" + name}},
                    {{"String", name}}});
  }
  const nlohmann::json document{{"columns", {"caller", "name"}}, {"kind", "cypher_result"}, {"rows", rows}};
  const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return {{"jsonrpc", "2.0"}, {"id", 7}, {"result", {{"content", {{{"type", "text"}, {"text", text}}}}}}};
}

void BM_LibraryDump(benchmark::State& state) {
  const nlohmann::json message = answer_message();
  for (auto _ : state) {
    benchmark::DoNotOptimize(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

void BM_CompactText(benchmark::State& state) {
  const nlohmann::json message = answer_message();
  for (auto _ : state) benchmark::DoNotOptimize(ferrule::core::json_compact_text(message));
}

void BM_BoundedDump(benchmark::State& state) {
  const nlohmann::json message = answer_message();
  for (auto _ : state) benchmark::DoNotOptimize(ferrule::stdio::bounded_dump(message, 1 << 20));
}

}  // namespace

BENCHMARK(BM_LibraryDump)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompactText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoundedDump)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
