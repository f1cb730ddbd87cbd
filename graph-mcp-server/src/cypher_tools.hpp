#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/method_server.hpp"
#include "server/manifest/workspace_manifest.hpp"
#include "server/stdio/raw_route_call.hpp"
#include "tools/state.hpp"

// Tools that the manifest's `tools:` list declares with a fixed `cypher:` statement: each call runs the statement
// read-only against the served graph with the call's arguments as its parameters, the declared defaults filling
// the arguments left out, and answers with the same envelope as `cypher_query`.
namespace tessel::mcp {

// (parameter name, default value) in the order of the property names.
using ParameterDefaults = std::vector<std::pair<std::string, nlohmann::json>>;

// The `default` members of the input schema's `properties`; none when `properties` is missing or not an object.
ParameterDefaults schema_property_defaults(const nlohmann::json& input_schema);

// One per server, shared by every manifest Cypher tool.
class ManifestCypherRunner {
 public:
  explicit ManifestCypherRunner(std::shared_ptr<tools::ServedGraphState> state) : state_(std::move(state)) {}

  // The tool result of `statement` with every member of `arguments` (an object) as a query parameter; the
  // statement has the server's default deadline and stops when `cancelled` is requested.
  nlohmann::json run(const std::string& statement, const nlohmann::json& arguments,
                     const std::stop_token& cancelled = {}) const;

 private:
  std::shared_ptr<tools::ServedGraphState> state_;
};

// One call: the defaults added for the arguments the call leaves out (a null argument is kept), then the run.
nlohmann::json manifest_cypher_tool(const ManifestCypherRunner& runner, const std::string& statement,
                                    const ParameterDefaults& defaults, const std::optional<nlohmann::json>& arguments,
                                    const std::stop_token& cancelled = {});

// The route of one declared tool: its name, description, declared parameters as input schema (an empty
// object schema when they are not an object) and the envelope schema as output schema.
ferrule::core::ToolRoute manifest_cypher_route(std::shared_ptr<const ManifestCypherRunner> runner,
                                               const ferrule::manifest::CypherTool& tool);

// Registers every Cypher tool of the manifest in list order, each behind the raw-query guard with all its
// arguments as query parameters (entered in `raw_routes`). Returns the number registered.
std::size_t register_manifest_cypher_tools(ferrule::core::MethodServer& server,
                                           std::shared_ptr<tools::ServedGraphState> state,
                                           const ferrule::manifest::WorkspaceManifest& manifest,
                                           ferrule::stdio::RawQueryRoutes& raw_routes);

}  // namespace tessel::mcp
