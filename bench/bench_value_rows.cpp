// The rows of a `cypher_query` answer as the graph MCP server keeps them: the callers of a hot function (an id
// and a name per row, 6,865 rows as the hottest function of the 1 M-function synthetic graph has) measured as
// they arrive (ValueRows), and put in the form a retained result holds them in (RowTexts) once the answer is
// on its way; that conversion runs on the worker that answered, so the next call it takes waits for it.
// BM_AnswerOfRows is the whole road of such an answer after the statement: its text, its envelope, and the
// method server's call with the graph server's preview guidance and the budget step that cuts it to a
// preview (the answer's text written as a transport takes it), what the server adds to the statement's time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "preview_guidance.hpp"
#include "server/core/method_server.hpp"
#include "tools/cypher_envelope.hpp"
#include "tools/cypher_text.hpp"
#include "tools/value_rows.hpp"

namespace {

std::vector<std::vector<tessel::datatypes::Value>> caller_rows(std::int64_t count) {
  std::vector<std::vector<tessel::datatypes::Value>> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string id = "fn:" + std::to_string(i * 131 % 1000000);
    rows.push_back({tessel::datatypes::Value::string(id), tessel::datatypes::Value::string("function_" + id.substr(3))});
  }
  return rows;
}

void BM_MeasureRows(benchmark::State& state) {
  const auto rows = caller_rows(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = rows;
    state.ResumeTiming();
    std::optional<tessel::mcp::tools::ValueRows> values(std::in_place, std::move(copy));
    benchmark::DoNotOptimize(values->row_length(0));
    // The rows are let go after the answer, apart from measuring them.
    state.PauseTiming();
    values.reset();
    state.ResumeTiming();
  }
}

void BM_HeldForm(benchmark::State& state) {
  const tessel::mcp::tools::ValueRows values(caller_rows(state.range(0)));
  for (auto _ : state) {
    const auto held = values.retained_form();
    benchmark::DoNotOptimize(held->row_length(0));
  }
}

void BM_AnswerOfRows(benchmark::State& state) {
  const auto rows = caller_rows(state.range(0));
  auto server = ferrule::core::MethodServer::create(ferrule::core::MethodServerConfig{});
  server->install_preview_provider(tessel::mcp::preview_guidance_provider());
  ferrule::core::ToolRoute route;
  route.definition.name = "cypher_query";
  route.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
  std::vector<std::vector<tessel::datatypes::Value>> next = rows;
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [&next](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        tessel::graph::engine::QueryResult result;
        result.columns = {"caller", "name"};
        result.rows = std::move(next);
        std::string footer = "\n\n\u2014 active graph: /tmp/g.tsl \u00b7 loaded 2027-01-01T00:00:00Z (0s ago) \u00b7 clean";
        std::string text = tessel::mcp::tools::render_cypher_text(result) + footer;
        tessel::mcp::tools::ExecutionFacts facts;
        facts.elapsed_ms = 1.25;
        auto envelope = tessel::mcp::tools::build_cypher_envelope(std::move(result), {}, std::move(text), footer, facts);
        nlohmann::json answer = nlohmann::json::object();
        nlohmann::json& block = answer["content"].emplace_back(nlohmann::json::object());
        block["text"] = envelope.text;
        block["type"] = "text";
        answer["isError"] = false;
        answer["structuredContent"] = std::move(envelope.object);
        context.deferred = envelope.deferred_member();
        return answer;
      });
  server->register_tool_route(std::move(route));
  ferrule::protocol::ClientSession session;
  ferrule::protocol::RequestContext init;
  init.session = &session;
  (void)server->handle_request("initialize", {{"protocolVersion", "2025-06-18"}, {"capabilities", nlohmann::json::object()}},
                               init);
  const nlohmann::json params = {{"name", "cypher_query"}, {"arguments", {{"query", "MATCH ..."}}}};
  std::uint64_t answer_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    next = rows;
    state.ResumeTiming();
    ferrule::protocol::RequestContext context;
    context.session = &session;
    context.takes_written_text = true;
    auto answer = server->handle_request("tools/call", params, context);
    if (!answer) {
      state.SkipWithError(answer.error().message.c_str());
      return;
    }
    // The store's settling, the rows let go and held anew, comes after the answer, as in the server.
    state.PauseTiming();
    answer_bytes = answer->dump().size() + (context.written_text ? context.written_text->size() : 0);
    answer = {};
    server->settle_retained_results();
    state.ResumeTiming();
  }
  state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
}

}  // namespace

BENCHMARK(BM_AnswerOfRows)->Arg(6865)->Arg(26600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureRows)->Arg(6865)->Arg(26600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeldForm)->Arg(6865)->Arg(26600)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
