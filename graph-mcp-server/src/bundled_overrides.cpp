/*
 * Moves registered tool routes to the names, descriptions and visibility the manifest asks for.
 * The entries are first checked on their own, then against the router inside one `change_router`
 * call, and routes are taken out only once the final names are known not to clash. The callback's
 * result is not used, so a refusal leaves it through `failure`, set before the first removal; the
 * outer function then adds the common prefix.
 */
#include "bundled_overrides.hpp"

#include <map>
#include <optional>

#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"

namespace tessel::mcp {

namespace {

using ferrule::manifest::BuiltinOverride;
// Names in messages are written as double-quoted strings with backslash escapes.
std::string named(const std::string& name) { return ferrule::support::quoted(name); }

constexpr const char* kOverridesLogTarget = "bundled_overrides";
constexpr const char* kContext = "manifest bundled-tool override failed: ";

// The recipe routes agents are told about by name in the recipe skills: they keep their names and stay visible.
bool is_fixed_recipe_route(const std::string& name) {
  return name == "list_recipe_queries" || name == "run_recipe_query";
}

// A new description is the one change a recipe route accepts here: a `rename` is refused even when
// it repeats the route's own name. The second test guards the other direction, so `my_tool`
// renamed to `run_recipe_query` is refused whether or not that recipe route is registered.
std::optional<std::string> check_entry(const BuiltinOverride& entry) {
  if (is_fixed_recipe_route(entry.bundled) && (entry.hidden || entry.rename)) {
    return "fixed Cypher recipe route " + named(entry.bundled) + " cannot be hidden or renamed";
  }
  if (entry.rename && is_fixed_recipe_route(*entry.rename) && *entry.rename != entry.bundled) {
    return "manifest bundled-tool route " + named(entry.bundled) + " cannot be renamed onto fixed Cypher recipe route " +
           named(*entry.rename);
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> apply_tool_overrides(ferrule::core::MethodServer& server,
                                                      const std::vector<ferrule::manifest::ManifestTool>& tools) {
  std::vector<const BuiltinOverride*> entries;
  for (const auto& tool : tools) {
    if (const auto* entry = std::get_if<BuiltinOverride>(&tool)) entries.push_back(entry);
  }
  if (entries.empty()) return {};
  for (const BuiltinOverride* entry : entries) {
    if (auto refusal = check_entry(*entry)) return std::unexpected(kContext + *refusal);
  }
  std::optional<std::string> failure;
  server.change_router([&](ferrule::core::ToolRouter& router, auto&) {
    std::vector<const BuiltinOverride*> kept;
    for (const BuiltinOverride* entry : entries) {
      if (router.find(entry->bundled) != nullptr) {
        kept.push_back(entry);
      } else if (entry->bundled == "repo_management") {
        ferrule::log::emit(ferrule::log::Level::warn, kOverridesLogTarget,
                           "manifest bundled-tool override targets `repo_management`, which is not registered in this "
                           "mode (github workspaces only) — override ignored");
      } else {
        failure = "manifest bundled-tool override targets unknown route " + named(entry->bundled);
        return;
      }
    }
    std::map<std::string, std::string> final_names;
    for (const BuiltinOverride* entry : kept) final_names[entry->bundled] = entry->rename.value_or(entry->bundled);
    // Every route's name after the pass, so that a rename can neither land on a route that keeps its name nor
    // on another rename's target.
    std::map<std::string, std::string> owner_of_final;
    // Walks the whole router, not just the overridden routes. With routes `a` and `b` and the
    // single override `a` to `b`, both end up as `b`: the second emplace finds the name taken and
    // keeps the first owner, so the message can name both. With `b` to `a` added, the final names
    // are `b` and `a` and the exchange passes.
    for (const auto& [name, route] : router.routes()) {
      const auto renamed = final_names.find(name);
      const std::string& final_name = renamed == final_names.end() ? name : renamed->second;
      const auto [owner, fresh] = owner_of_final.emplace(final_name, name);
      if (!fresh) {
        failure = "manifest bundled-tool rename " + named(final_name) + " conflicts between routes " +
                  named(owner->second) + " and " + named(name);
        return;
      }
    }
    // All targets come out before any goes back, so that two overrides may exchange two names.
    struct Taken {
      const BuiltinOverride* entry;
      ferrule::core::ToolRoute route;
      bool was_disabled;
    };
    std::vector<Taken> taken;
    for (const BuiltinOverride* entry : kept) {
      // Read while the route still stands under its old name and carried along, so that a tool
      // disabled earlier stays disabled under its new name.
      const bool was_disabled = router.is_disabled(entry->bundled);
      if (auto route = router.remove(entry->bundled)) taken.push_back({entry, std::move(*route), was_disabled});
    }
    for (Taken& item : taken) {
      const std::string final_name = final_names[item.entry->bundled];
      item.route.definition.name = final_name;
      if (item.entry->description) item.route.definition.description = *item.entry->description;
      router.insert(std::move(item.route));
      // Hiding keeps the route registered but disabled under its final name. An entry without
      // `hidden` does not re-enable a route that was disabled before.
      if (item.entry->hidden || item.was_disabled) router.disable(final_name);
    }
  });
  if (failure) return std::unexpected(kContext + *failure);
  return {};
}

}  // namespace tessel::mcp
