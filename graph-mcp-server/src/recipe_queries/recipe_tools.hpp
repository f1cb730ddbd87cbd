#pragma once

#include <memory>
#include <optional>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "recipe_queries/recipe_query_run.hpp"
#include "server/core/tool_router.hpp"
#include "tools/state.hpp"

// The two catalogue tools. Every answer is one tool result whose text is the body's compact JSON, with the same
// body as structured content; an error envelope sets isError.
namespace tessel::mcp::recipes {

nlohmann::json list_recipe_queries_call(const RecipeCatalogue& catalogue, const std::optional<nlohmann::json>& arguments);
nlohmann::json run_recipe_query_call(tools::ServedGraphState& state, const RecipeCatalogue& catalogue,
                                     const std::optional<nlohmann::json>& arguments,
                                     const std::stop_token& cancelled = {});

// A query's own tool: the call's arguments are the query's variables; `valid_at`, when the server added it to
// the tool's schema, is taken out of them as the statement's validity instant.
nlohmann::json recipe_query_tool_call(tools::ServedGraphState& state, const RecipeCatalogue& catalogue,
                                      const RecipeQueryIdentity& identity, bool valid_at_added,
                                      const std::optional<nlohmann::json>& arguments,
                                      const std::stop_token& cancelled = {});
ferrule::core::ToolRoute recipe_query_tool_route(std::shared_ptr<tools::ServedGraphState> state,
                                                 std::shared_ptr<const RecipeCatalogue> catalogue, std::string tool,
                                                 RecipeQueryIdentity identity, std::string description,
                                                 nlohmann::json input_schema, bool valid_at_added);

ferrule::core::ToolRoute list_recipe_queries_route(std::shared_ptr<const RecipeCatalogue> catalogue);
ferrule::core::ToolRoute run_recipe_query_route(std::shared_ptr<tools::ServedGraphState> state,
                                                std::shared_ptr<const RecipeCatalogue> catalogue);

}  // namespace tessel::mcp::recipes
