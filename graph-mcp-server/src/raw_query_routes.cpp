/*
 * Puts selected tools behind a check of the request's original text, and records where each one
 * keeps its query parameters. Registration replaces a route's call inside the router and then
 * enters its name and path in the map; follow_renames later rebuilds that map under other names
 * without touching the router. At call time the wrapped tool runs only if the check finds nothing.
 */
#include "raw_query_routes.hpp"

#include <utility>

#include "param/param_decode_error.hpp"
#include "param/raw_json.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp {

ferrule::core::ToolCall raw_query_route(std::shared_ptr<const ferrule::core::ToolCall> wrapped,
                                        std::vector<std::string> path) {
  return [wrapped = std::move(wrapped),
          path = std::move(path)](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
    // A request without its original text skips the check and goes straight to the wrapped call.
    if (const auto& verbatim = context.request.verbatim) {
      if (const auto finding = param::params_from_json_text(verbatim->text, path)) {
        return tools::text_result(
            "Query parameter " + finding->path + " " + std::string(param::param_decode_reason(finding->kind)), true);
      }
      // The line was rebuilt, yet the scan names no value: the numbers it neutralised lay elsewhere.
      if (verbatim->rebuilt) return tools::text_result(kLossyParametersText, true);
    }
    return (*wrapped)(context);
  };
}

void register_raw_query_route(ferrule::core::MethodServer& server, ferrule::stdio::RawQueryRoutes& routes,
                              const std::string& name, std::vector<std::string> path) {
  // Set inside the router change and read after it, so a name enters the map only if its route was
  // really wrapped.
  bool wrapped = false;
  server.change_router([&](ferrule::core::ToolRouter& router, auto&) {
    const ferrule::core::ToolRoute* found = router.find(name);
    if (found == nullptr) return;
    ferrule::core::ToolRoute route = *found;
    // `path` is copied here because it is moved into `routes` afterwards. Registering the same
    // name twice would nest one guard in another.
    route.call = std::make_shared<const ferrule::core::ToolCall>(raw_query_route(std::move(route.call), path));
    router.insert(std::move(route));
    wrapped = true;
  });
  if (wrapped) routes.insert_or_assign(name, std::move(path));
}

ferrule::stdio::RawQueryRoutes follow_renames(const ferrule::stdio::RawQueryRoutes& routes,
                                              const std::vector<ferrule::manifest::ManifestTool>& tools) {
  // Filled separately while `routes` stays unchanged, so exchanged names do not overwrite each
  // other: with a renamed to b and b to a, each path is looked up by its old name and lands under
  // the new one.
  ferrule::stdio::RawQueryRoutes renamed;
  for (const auto& [name, path] : routes) {
    std::string final_name = name;
    for (const auto& tool : tools) {
      const auto* override_entry = std::get_if<ferrule::manifest::BuiltinOverride>(&tool);
      if (override_entry != nullptr && override_entry->bundled == name && override_entry->rename) {
        final_name = *override_entry->rename;
      }
    }
    renamed.insert_or_assign(std::move(final_name), path);
  }
  return renamed;
}

}  // namespace tessel::mcp
