#pragma once

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "recipe_queries/recipe_catalogue.hpp"
#include "server/core/tool_router.hpp"
#include "tools/state.hpp"

// The two catalogue tools. Every answer is one tool result whose text is the body's compact JSON, with the same
// body as structured content; an error envelope sets isError.
namespace tessel::mcp::recipes {

nlohmann::json list_recipe_queries_call(const RecipeCatalogue& catalogue, const std::optional<nlohmann::json>& arguments);
nlohmann::json run_recipe_query_call(tools::ServedGraphState& state, const RecipeCatalogue& catalogue,
                                     const std::optional<nlohmann::json>& arguments);

ferrule::core::ToolRoute list_recipe_queries_route(std::shared_ptr<const RecipeCatalogue> catalogue);
ferrule::core::ToolRoute run_recipe_query_route(std::shared_ptr<tools::ServedGraphState> state,
                                                std::shared_ptr<const RecipeCatalogue> catalogue);

}  // namespace tessel::mcp::recipes
