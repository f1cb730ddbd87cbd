/*
 * Turns the manifest's Cypher entries into tool routes and runs their statements. At registration
 * each entry becomes a route whose closure owns the statement text and the defaults read from its
 * schema, while one runner is shared between the routes. A call passes from that closure through
 * `manifest_cypher_tool`, which completes the arguments, to `ManifestCypherRunner::run`, which
 * queries the active graph under a shared lock and builds the answer after letting the lock go.
 */
#include "cypher_tools.hpp"
#include "json_release/shared_json_tree.hpp"

#include <mutex>
#include <shared_mutex>

#include "param/query_params.hpp"
#include "raw_query_routes.hpp"
#include "server/support/logging.hpp"
#include "tools/cypher_envelope.hpp"
#include "tools/cypher_query.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp {

// For properties `limit` with `"default": 10` and `name` without a default, the result is the
// single pair (`limit`, 10). A declared default of null counts as a default and is listed.
ParameterDefaults schema_property_defaults(const nlohmann::json& input_schema) {
  ParameterDefaults defaults;
  if (!input_schema.is_object()) return defaults;
  const auto properties = input_schema.find("properties");
  if (properties == input_schema.end() || !properties->is_object()) return defaults;
  for (const auto& [name, property] : properties->items()) {
    if (!property.is_object()) continue;
    if (const auto value = property.find("default"); value != property.end()) defaults.emplace_back(name, *value);
  }
  return defaults;
}

nlohmann::json ManifestCypherRunner::run(const std::string& statement, const nlohmann::json& arguments,
                                         const std::stop_token& cancelled) const {
  const tools::StatementCancel cancel(cancelled);
  tools::PreparedStatement prepared;  // with the default deadline
  prepared.text = statement;
  prepared.cancel = cancel.flag();
  auto params = param::params_from_json_object(arguments);
  if (!params) return tools::text_result(params.error().message(), true);
  prepared.params = std::move(*params);
  // Called before the shared lock is taken: a `std::shared_mutex` cannot be upgraded, so a refresh
  // that needed it exclusively would deadlock on this thread's own shared hold.
  state_->refresh_before_call();
  std::expected<tools::CypherEnvelope, tools::CypherFailure> envelope;
  {
    // One hold covers both the check for an active graph and the query, so a writer that takes
    // this mutex cannot swap the graph between them. Other calls can read at the same time.
    std::shared_lock lock(state_->active_mutex());
    if (!state_->active()) return tools::text_result(tools::kNoActiveGraphText, true);
    envelope = tools::run_read_locked(*state_, *state_->active(), prepared);
  }
  return tools::cypher_envelope_answer(*state_, std::move(envelope));
}

nlohmann::json manifest_cypher_tool(const ManifestCypherRunner& runner, const std::string& statement,
                                    const ParameterDefaults& defaults, const std::optional<nlohmann::json>& arguments,
                                    const std::stop_token& cancelled) {
  nlohmann::json object = arguments && arguments->is_object() ? *arguments : nlohmann::json::object();
  // With the default (`limit`, 10), the arguments `{"name": "x"}` become `{"limit": 10, "name":
  // "x"}`, and a given `limit` is left alone. Arguments that are absent or not an object count as
  // empty, so all defaults apply.
  for (const auto& [name, value] : defaults) {
    if (!object.contains(name)) object[name] = value;
  }
  return runner.run(statement, object, cancelled);
}

ferrule::core::ToolRoute manifest_cypher_route(std::shared_ptr<const ManifestCypherRunner> runner,
                                               const ferrule::manifest::CypherTool& tool) {
  nlohmann::json schema = tool.parameters && tool.parameters->is_object()
                              ? *tool.parameters
                              : nlohmann::json{{"type", "object"}, {"properties", nlohmann::json::object()}};
  ferrule::core::ToolRoute route;
  route.definition.name = tool.name;
  route.definition.description = tool.description;
  route.definition.output_schema = vantrel::json_release::share_json_tree(tools::cypher_envelope_schema());
  // The defaults are read from `schema` while this closure is being created, so it has to come
  // before the schema is moved into the route below; a moved-from schema would yield no defaults.
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [runner = std::move(runner), statement = tool.cypher, defaults = schema_property_defaults(schema)](
          ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        return manifest_cypher_tool(*runner, statement, defaults, context.arguments, context.request.cancelled);
      });
  route.definition.input_schema = vantrel::json_release::share_json_tree(std::move(schema));
  return route;
}

std::size_t register_manifest_cypher_tools(ferrule::core::MethodServer& server,
                                           std::shared_ptr<tools::ServedGraphState> state,
                                           const ferrule::manifest::WorkspaceManifest& manifest,
                                           ferrule::stdio::RawQueryRoutes& raw_routes) {
  std::shared_ptr<const ManifestCypherRunner> runner;
  std::size_t count = 0;
  for (const auto& entry : manifest.tools) {
    const auto* tool = std::get_if<ferrule::manifest::CypherTool>(&entry);
    if (tool == nullptr) continue;
    // Created at the first Cypher entry, so a manifest without one makes no runner.
    if (!runner) runner = std::make_shared<const ManifestCypherRunner>(state);
    server.register_tool_route(manifest_cypher_route(runner, *tool));
    register_raw_query_route(server, raw_routes, tool->name, {"params", "arguments"});
    ++count;
  }
  if (count > 0) {
    ferrule::log::emit(ferrule::log::Level::info, "server_run", "manifest cypher tools registered",
                       {{"count", std::to_string(count)}});
  }
  return count;
}

}  // namespace tessel::mcp
