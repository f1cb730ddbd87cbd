#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/core/method_server.hpp"
#include "server/core/tool_router.hpp"
#include "server/manifest/workspace_manifest.hpp"
#include "server/stdio/raw_route_call.hpp"

// The guard of the tools whose query parameters must reach the engine exactly as the client wrote them: before
// the tool runs, the parameters are re-read from the request's line, and a value that ordinary JSON decoding
// would change or refuse (an integer beyond the signed 64-bit range, a number beyond the finite float range)
// ends the call with an error that names it.
namespace tessel::mcp {

inline constexpr const char* kLossyParametersText = "query parameters could not be decoded losslessly";

// `wrapped` behind the guard; `path` leads from the root of the request to the object of query parameters.
ferrule::core::ToolCall raw_query_route(std::shared_ptr<const ferrule::core::ToolCall> wrapped,
                                        std::vector<std::string> path);

// Puts the route named `name`, when one is registered, behind the guard and enters it in `routes`, the map
// the stdio transport consults; a name without a route is left alone.
void register_raw_query_route(ferrule::core::MethodServer& server, ferrule::stdio::RawQueryRoutes& routes,
                              const std::string& name, std::vector<std::string> path);

// `routes` under the final names that the manifest's tool overrides gave the routes (renames may exchange names).
ferrule::stdio::RawQueryRoutes follow_renames(const ferrule::stdio::RawQueryRoutes& routes,
                                              const std::vector<ferrule::manifest::ManifestTool>& tools);

}  // namespace tessel::mcp
