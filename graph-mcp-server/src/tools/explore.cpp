/*
 * Serves the explore tool: checks the arguments, refreshes the served graph, then has
 * graph::engine::explore_report build a markdown report under the shared lock. explore_call does
 * the whole call and turns a refusal into an error result; explore_route wraps it in a route that
 * shares ownership of the state and looks up the source roots anew on each call. The input schema,
 * the accepted field names and the default values are written separately and have to agree.
 */
#include "tools/explore.hpp"
#include "json_release/parsed_json_tree.hpp"
#include "json_release/shared_json_tree.hpp"

#include <string_view>
#include <filesystem>

#include "graph/engine/exploration.hpp"
#include "server/args/record_spec.hpp"
#include "server/core/method_server.hpp"
#include "tools/tool_arguments.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp::tools {
namespace {

// The same for every call: no argument reaches source_budget, so a caller can switch the source
// slices off but not enlarge their budget.
constexpr std::size_t kSourceBudget = 32768;

// Parsed, as the other fixed schemas are, so that a refused allocation releases only what was built.
constexpr std::string_view kExploreInputSchema = R"json({
  "properties": {
    "include_source": {
      "description": "Whether to include grouped source slices for the entry points. Default true.",
      "type": [
        "boolean",
        "null"
      ]
    },
    "max_depth": {
      "description": "Hops for the neighborhood traversal. Default 2.",
      "minimum": 0,
      "type": [
        "integer",
        "null"
      ]
    },
    "max_entities": {
      "description": "Top N entry points after lexical ranking. Default 10.",
      "minimum": 1,
      "type": [
        "integer",
        "null"
      ]
    },
    "query": {
      "description": "Free-text topic. Matched against Function/Class names, signatures, and docstrings — exact name matches rank highest. Pass a symbol or a short phrase, not a sentence.",
      "type": "string"
    }
  },
  "required": [
    "query"
  ],
  "type": "object",
  "additionalProperties": false
})json";

nlohmann::json explore_input_schema() { return vantrel::json_release::parse_json_tree(kExploreInputSchema); }

constexpr const char* kExploreDescription =
    "One-call codebase exploration. Lexically ranks code entities (Function, Class, Struct, Mixin, Interface, Trait, "
    "Protocol and Enum nodes) against `query`, takes the "
    "top entries, 2-hop traverses CALLS / USES_TYPE / HAS_METHOD / DEFINES / REFERENCES_FN, and returns a markdown "
    "report with entry points, a relationship map, and grouped source slices. Designed to replace chains of grep + "
    "read calls when answering 'how does X work' over a code graph.";

}  // namespace

nlohmann::json explore_call(ServedGraphState& state, const std::vector<std::string>& roots,
                            const std::optional<nlohmann::json>& arguments) {
  // Absent or non-object arguments become an empty object, so they end in the missing `query`
  // error below and need no check of their own.
  const nlohmann::json given = arguments && arguments->is_object() ? *arguments : nlohmann::json::object();
  // Mirrors additionalProperties: false in the schema; a new argument must be added to this list
  // as well or the call is refused.
  if (auto unknown = ferrule::args::unknown_field(given, {"query", "max_entities", "max_depth", "include_source"})) {
    return text_result("explore: " + *unknown, true);
  }
  const auto query = text_argument(given, "query");
  // A call that reports nothing says why as an error result; a search that finds nothing is an answer.
  if (!query) return text_result("explore: missing required argument `query`.", true);
  graph::engine::ExploreOptions options;
  // The defaults 10, 2 and true are repeated in the schema's descriptions, and the tool
  // description speaks of 2 hops, so a change here has to reach those texts.
  options.max_entities = count_argument(given, "max_entities").value_or(10);
  options.max_depth = count_argument(given, "max_depth").value_or(2);
  options.source_budget = kSourceBudget;
  options.include_source = flag_argument(given, "include_source").value_or(true);
  const std::vector<std::filesystem::path> source_roots(roots.begin(), roots.end());

  state.refresh_before_call();
  // The whole report is built under the read lock, so a reload waits for it rather than swapping the graph
  // underneath.
  std::shared_lock lock(state.active_mutex());
  // Checked under the lock, since the active graph could otherwise change between this test and
  // its use in the report.
  if (!state.active()) {
    return text_result(std::string("explore: ") + kNoActiveGraphText, true);
  }
  auto report = graph::engine::explore_report(*state.active()->graph, *query, options, source_roots);
  if (!report) return text_result("explore: " + report.error(), true);
  return text_answer(*report);
}

ferrule::core::ToolRoute explore_route(std::shared_ptr<ServedGraphState> state) {
  ferrule::core::ToolRoute route;
  route.definition.name = "explore";
  route.definition.description = kExploreDescription;
  route.definition.input_schema = vantrel::json_release::share_json_tree(explore_input_schema());
  // The lambda owns a share of the state, which keeps the state alive for as long as the route's
  // handler exists.
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [state = std::move(state)](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        return explore_call(*state, current_source_roots(context), context.arguments);
      });
  return route;
}

}  // namespace tessel::mcp::tools
