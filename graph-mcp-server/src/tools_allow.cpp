/*
 * Reads the manifest's list of tool names and narrows the router to it. The reader checks only the
 * JSON shape; whether a name matches a route is judged later, against the routes registered when
 * the list is applied. A hidden recipe route is refused, while a name without a route is merely
 * logged.
 */
#include "tools_allow.hpp"

#include <set>

#include "server/support/logging.hpp"
#include "text/join.hpp"

namespace tessel::mcp {

namespace {

constexpr const char* kToolsAllowLogTarget = "tools_allow";
// A recipe catalogue is served through these two routes together; hiding one leaves the other dangling.
constexpr const char* kFixedRecipeRoutes[] = {"list_recipe_queries", "run_recipe_query"};

}  // namespace

// An absent key and an empty list must stay distinct: the first gives no list, the second an empty
// one, which names no route to keep. `find` also gives `end()` when `extensions` is not an object,
// so that reads as an absent key.
std::expected<std::optional<std::vector<std::string>>, std::string> read_tools_allow(const nlohmann::json& extensions) {
  const auto it = extensions.find("tools_allow");
  if (it == extensions.end()) return std::nullopt;
  if (!it->is_array()) return std::unexpected(std::string("extensions.tools_allow must be a list of tool names"));
  std::vector<std::string> names;
  for (const nlohmann::json& entry : *it) {
    if (!entry.is_string()) {
      return std::unexpected("extensions.tools_allow entries must be tool names (strings); found " + entry.dump());
    }
    names.push_back(entry.get<std::string>());
  }
  return names;
}

std::expected<void, std::string> apply_tools_allow(ferrule::core::MethodServer& server,
                                                   const std::vector<std::string>& allowed, bool has_cypher_recipes) {
  const std::set<std::string> allow(allowed.begin(), allowed.end());
  // Starts as success. A `return` inside the callback leaves only the callback, so a refusal is
  // carried out through this variable.
  std::expected<void, std::string> outcome;
  std::size_t disabled = 0;
  std::vector<std::string> unknown;
  // One pass under the router's write lock, so no call sees a half-narrowed surface.
  server.change_router([&](ferrule::core::ToolRouter& router, auto&) {
    // This check must stay ahead of the first `disable`, so that a refusal leaves the router as it
    // was. A fixed route that is not registered is not demanded.
    if (has_cypher_recipes && !router.routes().empty()) {
      for (const char* fixed : kFixedRecipeRoutes) {
        if (router.find(fixed) != nullptr && !allow.contains(fixed)) {
          outcome = std::unexpected(std::string("extensions.tools_allow omits fixed Cypher recipe route ") + fixed +
                                    ": a configured recipe catalog cannot be hidden — add it to the list, or drop "
                                    "extensions.cypher_recipes");
          return;
        }
      }
    }
    // Names are copied out first, so the routes are not altered while they are being walked. With
    // routes a, b and c and the list a, x, this disables b and c and reports x as unknown.
    std::vector<std::string> to_disable;
    for (const auto& [name, route] : router.routes()) {
      if (!allow.contains(name)) to_disable.push_back(name);
    }
    for (const std::string& name : allowed) {
      if (router.find(name) == nullptr) unknown.push_back(name);
    }
    for (const std::string& name : to_disable) router.disable(name);
    disabled = to_disable.size();
  });
  if (!outcome) return outcome;
  ferrule::log::emit(ferrule::log::Level::info, kToolsAllowLogTarget, "extensions.tools_allow applied",
                     {{"allowed", std::to_string(allowed.size())}, {"disabled", std::to_string(disabled)}});
  if (!unknown.empty()) {
    ferrule::log::emit(ferrule::log::Level::debug, kToolsAllowLogTarget,
                       "extensions.tools_allow names routes that are not registered in this boot",
                       {{"names", tessel::text::join(unknown, ", ")}});
  }
  return {};
}

}  // namespace tessel::mcp
