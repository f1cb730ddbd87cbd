/*
 * Turns the manifest's extensions into RecipeRouteOptions, starting from the struct's defaults and
 * replacing just the settings that are present. The first bad entry ends the parse with a message
 * naming the setting, and no partly filled options are returned. The names of the per-query tools
 * are collected last, once recipe_tools is known.
 */
#include "recipe_queries/recipe_route_settings.hpp"

#include "param/schema_keywords.hpp"

namespace tessel::mcp::recipes {
namespace {

std::unexpected<RecipeCatalogError> refuse(std::string message) {
  return std::unexpected(RecipeCatalogError{std::move(message)});
}

}  // namespace

std::string RecipeCatalogError::debug() const {
  return "RecipeCatalogError { message: " + param::quoted_name(message) + " }";
}

std::expected<RecipeRouteOptions, RecipeCatalogError> parse_recipe_catalog_extension(
    const std::optional<nlohmann::json>& extensions, const graph::recipes::RecipeCatalogue& catalogue) {
  RecipeRouteOptions options;
  // With no extensions, or with a value that is not an object, both settings keep their defaults.
  if (extensions && extensions->is_object()) {
    if (const auto budgets = extensions->find("recipe_catalog"); budgets != extensions->end()) {
      if (!budgets->is_object())
        return refuse(
            "extensions.recipe_catalog must be a mapping of budget names to integers (block_budget, "
            "description_budget)");
      // nlohmann's objects iterate in byte order of their keys, the order the entries are judged in.
      for (const auto& [key, value] : budgets->items()) {
        // A negative number, a fraction or a quoted number such as "600" is refused here, so the
        // unsigned read below cannot wrap or truncate.
        if (!value.is_number_unsigned())
          return refuse("extensions.recipe_catalog." + key + " must be a non-negative integer; found " + value.dump());
        const auto budget = value.get<std::uint64_t>();
        if (key == "block_budget") {
          if (budget == 0)
            return refuse(
                "extensions.recipe_catalog.block_budget must be at least 1 byte; a zero budget publishes no "
                "catalogue at all");
          options.block_budget = budget;
        } else if (key == "description_budget") {
          // Zero is accepted here, unlike for block_budget: it means that a shortened block
          // carries no descriptions.
          options.description_budget = budget;
        } else {
          return refuse("extensions.recipe_catalog: unknown key `" + key + "` (block_budget, description_budget)");
        }
      }
    }
    if (const auto tools = extensions->find("recipe_tools"); tools != extensions->end()) {
      // Strings and numbers are not converted: "false" in quotes is refused and not read as true
      // or false.
      if (!tools->is_boolean()) return refuse("extensions.recipe_tools must be a boolean");
      options.recipe_tools = tools->get<bool>();
    }
  }
  // A tool name claimed twice is refused by the route registration, which indexes the catalogue again.
  if (options.recipe_tools)
    if (auto index = graph::recipes::recipe_tool_index(catalogue))
      for (const auto& [tool, identity] : *index) options.per_query_tools.push_back(tool);
  return options;
}

}  // namespace tessel::mcp::recipes
