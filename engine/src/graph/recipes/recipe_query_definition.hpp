#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "param/parameter_schema.hpp"

// A stored, read-only Cypher statement that agents run by name with variables, checked once when its catalogue
// is read so that a call can only fail on its variables or on the graph.
namespace tessel::graph::recipes {

// The most rows a recipe query may answer. A literal LIMIT of exactly this many is refused in stored queries:
// it would truncate a larger result to exactly the cap and hide the overflow.
inline constexpr std::size_t kRecipeResultCap = 200;

struct RecipeParameters {
  RecipeParameters() = default;
  RecipeParameters(const RecipeParameters&) = default;
  RecipeParameters(RecipeParameters&&) noexcept = default;
  RecipeParameters& operator=(const RecipeParameters&) = default;
  RecipeParameters& operator=(RecipeParameters&&) noexcept = default;
  // The declaration is taken apart leaves first, for the reason ParameterSchema gives.
  ~RecipeParameters();

  param::ParameterSchema schema;
  // The declaration exactly as written, for listing.
  nlohmann::json declaration;
};

struct RecipeQueryDefinition {
  RecipeParameters parameters;
  std::string name;
  std::string description;
  std::string cypher;
  std::optional<std::string> tool;
};

std::optional<std::string> check_tool_name(const std::string& name);

// The root declaration: type object, additionalProperties false, properties exactly the statement's parameters,
// required exactly the properties without a default, defaults only at the top level.
std::expected<RecipeParameters, std::string> check_recipe_parameters(const nlohmann::json& parameters,
                                                                     const std::set<std::string>& names);

std::expected<RecipeQueryDefinition, std::string> build_recipe_query(const std::string& name,
                                                                     const std::string& description,
                                                                     const std::string& cypher,
                                                                     const nlohmann::json& parameters,
                                                                     const std::optional<std::string>& tool);

}  // namespace tessel::graph::recipes
