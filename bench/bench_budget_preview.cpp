// The budget step on a 1,000,000-row result (and on half of it): a tool answers a `cypher_query`-shaped envelope with one tagged cell
// per row (what `UNWIND range(1, 1000000) AS i RETURN i` would give) and is called through the method server in
// process, under the default budget (measure, retain, search for the largest preview that fits) and, as the
// baseline of the same run, in full mode (measure only). The engine's per-statement memory ceiling keeps a real
// statement from producing that many rows, so the tool makes them; peak_rss_mib is the process's peak resident
// memory (ru_maxrss) after each benchmark, the rows included.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "server/core/method_server.hpp"
#include "support/allocation_counter.hpp"

namespace {

nlohmann::json envelope_of(std::int64_t count) {
  nlohmann::json rows = nlohmann::json::array();
  for (std::int64_t i = 0; i < count; ++i) {
    rows.push_back(nlohmann::json::array({{{"Int", i}}}));
  }
  nlohmann::json envelope = nlohmann::json::object();
  envelope["columns"] = {"i"};
  envelope["kind"] = "cypher_result";
  envelope["rows"] = std::move(rows);
  return envelope;
}

double peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void budget_step(benchmark::State& state, nlohmann::json response) {
  const auto envelope = std::make_shared<const nlohmann::json>(envelope_of(state.range(0)));
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  ferrule::core::ToolRoute route;
  route.definition.name = "rows";
  route.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
  route.call = std::make_shared<const ferrule::core::ToolCall>([envelope](ferrule::core::ToolCallContext&) -> ferrule::protocol::RpcOutcome {
    nlohmann::json result = nlohmann::json::object();
    result["content"] = nlohmann::json::array({{{"type", "text"}, {"text", "rows"}}});
    result["isError"] = false;
    result["structuredContent"] = *envelope;
    return result;
  });
  server->register_tool_route(std::move(route));
  ferrule::protocol::ClientSession session;
  ferrule::protocol::RequestContext init;
  init.session = &session;
  (void)server->handle_request("initialize", {{"protocolVersion", "2025-06-18"}, {"capabilities", nlohmann::json::object()}},
                               init);
  nlohmann::json params = {{"name", "rows"}, {"arguments", {{"_response", response}}}};
  nlohmann::json last;
  const vantrel::bench::AllocationCounter allocations;
  for (auto _ : state) {
    ferrule::protocol::RequestContext context;
    context.session = &session;
    auto answer = server->handle_request("tools/call", params, context);
    if (!answer) {
      state.SkipWithError(answer.error().message.c_str());
      return;
    }
    last = std::move(*answer);
  }
  state.counters["answer_bytes"] = static_cast<double>(last.dump().size());
  state.counters["allocations_per_call"] =
      static_cast<double>(allocations.allocations()) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["peak_rss_mib"] = peak_rss_mib();
}

void BM_BudgetedRows(benchmark::State& state) { budget_step(state, nlohmann::json::object()); }
void BM_FullModeRows(benchmark::State& state) { budget_step(state, {{"mode", "full"}}); }

}  // namespace

// At 1,000,000 rows the result and its payload pass the 32 MiB retention capacity together, so the budget step
// sends it whole with the status record (answer_bytes shows which way it went); 500,000 rows are retained and
// previewed.
BENCHMARK(BM_FullModeRows)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BudgetedRows)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
