/*
 * Answers the two catalogue tools and the tools made for single queries, and builds the routes
 * that publish them. A call's arguments are checked or split into a RunRecipeQueryArgs,
 * run_catalogue_query produces a body or an error envelope, and both leave through tool_result in
 * the same shape. Each route's callable shares ownership of the catalogue, and of the graph state
 * where it runs queries, so these live as long as the callable does. Copied argument trees are
 * paired with a release guard before they are filled.
 */
#include "recipe_queries/recipe_tools.hpp"
#include "json_release/json_tree_release.hpp"
#include "json_release/shared_json_tree.hpp"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "recipe_queries/recipe_query_run.hpp"
#include "server/core/budget_preview.hpp"
#include "server/core/method_server.hpp"

namespace tessel::mcp::recipes {
namespace {

// Serialises the body before moving it into structuredContent. The order matters, because a body
// that has been moved from would dump as null.
nlohmann::json tool_result(nlohmann::json body, bool is_error) {
  nlohmann::json result = ferrule::core::text_tool_result(body.dump(), is_error);
  result["structuredContent"] = std::move(body);
  return result;
}

nlohmann::json error_result(const RecipeErrorEnvelope& envelope) {
  return tool_result(recipe_error_body(envelope), true);
}

// Arguments decode strictly: an undeclared key or a value of another type refuses the call, so that a
// misspelt option is never silently ignored.
std::optional<std::string> check_arguments(const nlohmann::json& arguments,
                                           std::initializer_list<std::pair<std::string_view, nlohmann::json::value_t>> declared) {
  // Gives the reason for refusal, or nullopt when the arguments pass. Only keys that are present
  // are looked at, so a required argument that is absent passes here and has to be tested by the
  // caller.
  if (!arguments.is_object()) return "arguments must be an object";
  for (const auto& [key, value] : arguments.items()) {
    bool known = false;
    for (const auto& [name, type] : declared) {
      if (key != name) continue;
      known = true;
      // The stored type must match exactly, with no conversion. An explicit null for a declared
      // string is refused, as in {"recipe": null}, so leaving an optional argument out is the only
      // way to omit it.
      if (value.type() != type) return "argument `" + key + "` has the wrong type";
    }
    if (!known) return "unknown argument `" + key + "`";
  }
  return std::nullopt;
}

// Builds the compact form with name, description and query_count, and adds the queries with their
// declared parameters on request. The count is a size_t and is therefore stored as an unsigned
// number, the only kind recipe_catalog_check in the self-test adds up.
nlohmann::json recipe_summary(const RecipeDefinition& recipe, bool with_queries) {
  nlohmann::json summary = nlohmann::json::object();
  summary["name"] = recipe.name;
  summary["description"] = recipe.description;
  summary["query_count"] = recipe.queries.size();
  if (!with_queries) return summary;
  nlohmann::json queries = nlohmann::json::array();
  for (const auto& [name, query] : recipe.queries) {
    nlohmann::json entry = nlohmann::json::object();
    entry["name"] = name;
    entry["description"] = query.description;
    entry["parameters"] = query.parameters.declaration;
    queries.push_back(std::move(entry));
  }
  summary["queries"] = std::move(queries);
  return summary;
}

}  // namespace

nlohmann::json list_recipe_queries_call(const RecipeCatalogue& catalogue,
                                        const std::optional<nlohmann::json>& arguments) {
  // Absent arguments count as an empty object and list every recipe in compact form. Arguments
  // that are present but not an object still reach check_arguments and are refused there.
  const nlohmann::json given = arguments.value_or(nlohmann::json::object());
  if (auto refused = check_arguments(given, {{"recipe", nlohmann::json::value_t::string}}))
    return error_result(recipe_invalid_request(std::move(*refused)));
  std::optional<std::string> named;
  if (given.contains("recipe")) named = given["recipe"].get<std::string>();
  // An unknown name is an error rather than an empty list, so a caller can tell a misspelt recipe
  // from a catalogue that serves nothing.
  if (named && !catalogue.contains(*named)) return error_result(recipe_unknown_recipe(*named));
  nlohmann::json recipes = nlohmann::json::array();
  // Naming a recipe both narrows the list to that entry and switches its summary to the long form.
  // With no name, each recipe appears without its queries.
  for (const auto& [name, recipe] : catalogue)
    if (!named || *named == name) recipes.push_back(recipe_summary(recipe, named.has_value()));
  nlohmann::json body = nlohmann::json::object();
  body["recipes"] = std::move(recipes);
  return tool_result(std::move(body), false);
}

nlohmann::json run_recipe_query_call(tools::ServedGraphState& state, const RecipeCatalogue& catalogue,
                                     const std::optional<nlohmann::json>& arguments, const std::stop_token& cancelled) {
  using Type = nlohmann::json::value_t;
  // The call's copies are taken apart leaves first when it is done with them: the library's destructor of a
  // tree allocates, and a refusal there would end the process.
  nlohmann::json given;
  // Declared straight after the tree it guards and before anything is copied in. Locals are
  // destroyed in reverse order, so on each return path below the guard runs first and the json
  // destructor finds the tree already taken apart.
  const vantrel::json_release::JsonTreeRelease release_given(given);
  if (arguments) {
    vantrel::json_release::copy_json_tree(*arguments, given);
  } else {
    given = nlohmann::json::object();
  }
  // This list and the input schema in run_recipe_query_route describe the same five arguments. A
  // new argument has to be added to both, or calls that follow the published schema are refused
  // here as unknown.
  if (auto refused = check_arguments(given, {{"recipe", Type::string},
                                             {"query", Type::string},
                                             {"variables", Type::object},
                                             {"include_cypher", Type::boolean},
                                             {"valid_at", Type::string}}))
    return error_result(recipe_invalid_request(std::move(*refused)));
  // Presence is tested after the types, so once this loop is done both values are known to be
  // strings and the get calls below cannot throw a type error.
  for (const char* required : {"recipe", "query"})
    if (!given.contains(required))
      return error_result(recipe_invalid_request("missing argument `" + std::string(required) + "`"));
  RunRecipeQueryArgs args;
  // The variables need a guard of their own, because the move below takes them out of given and so
  // out of reach of release_given.
  const vantrel::json_release::JsonTreeRelease release_variables(args.variables);
  args.recipe = given["recipe"].get<std::string>();
  args.query = given["query"].get<std::string>();
  if (given.contains("variables")) args.variables = std::move(given["variables"]);
  if (given.contains("include_cypher")) args.include_cypher = given["include_cypher"].get<bool>();
  if (given.contains("valid_at")) args.valid_at = given["valid_at"].get<std::string>();
  auto body = run_catalogue_query(state, catalogue, args, cancelled);
  if (!body) return error_result(body.error());
  return tool_result(std::move(*body), false);
}

// Serves one fixed query, whose recipe and name come from the route rather than the caller. The
// arguments are not checked against a declared list here; they go on whole as the query's
// variables.
nlohmann::json recipe_query_tool_call(tools::ServedGraphState& state, const RecipeCatalogue& catalogue,
                                      const RecipeQueryIdentity& identity, bool valid_at_added,
                                      const std::optional<nlohmann::json>& arguments,
                                      const std::stop_token& cancelled) {
  RunRecipeQueryArgs args;
  const vantrel::json_release::JsonTreeRelease release_variables(args.variables);  // as run_recipe_query_call's
  args.recipe = identity.recipe;
  args.query = identity.query;
  // Absent arguments, or arguments that are not an object, are not copied, and args.variables
  // keeps its default.
  if (arguments && arguments->is_object()) {
    args.variables = nlohmann::json();
    vantrel::json_release::copy_json_tree(*arguments, args.variables);
  }
  // With the flag set, {"valid_at": "2020-06-30", "name": "x"} runs with valid_at 2020-06-30 and
  // variables {"name": "x"}. With it clear, valid_at stays among the variables like any other key.
  if (valid_at_added) {
    // Only a text or null `valid_at` is the tool's own argument; any other value is left to the variable check.
    if (const auto given = args.variables.find("valid_at"); given != args.variables.end()) {
      if (given->is_string()) {
        // The text is copied out before the erase, which destroys the element the iterator points
        // to.
        args.valid_at = given->get<std::string>();
        // Removed so that the query does not also receive valid_at as a variable.
        args.variables.erase(given);
      } else if (given->is_null()) {
        args.variables.erase(given);
      }
    }
  }
  auto body = run_catalogue_query(state, catalogue, args, cancelled);
  if (!body) return error_result(body.error());
  return tool_result(std::move(*body), false);
}

ferrule::core::ToolRoute recipe_query_tool_route(std::shared_ptr<tools::ServedGraphState> state,
                                                 std::shared_ptr<const RecipeCatalogue> catalogue, std::string tool,
                                                 RecipeQueryIdentity identity, std::string description,
                                                 nlohmann::json input_schema, bool valid_at_added) {
  ferrule::core::ToolRoute route;
  route.definition.name = std::move(tool);
  route.definition.description = std::move(description);
  route.definition.input_schema = vantrel::json_release::share_json_tree(std::move(input_schema));
  // The callable owns everything it needs: two shared pointers, the identity and the flag. It can
  // therefore outlive the function that built it and whoever passed these in.
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [state = std::move(state), catalogue = std::move(catalogue), identity = std::move(identity),
       valid_at_added](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        // The result converts to an RpcOutcome whether the query succeeded or not, so a failed
        // query reaches the client as a tool result and not as a protocol error. The request's
        // stop token is handed on to the query run.
        return recipe_query_tool_call(*state, *catalogue, identity, valid_at_added, context.arguments,
                                      context.request.cancelled);
      });
  return route;
}

// Needs no graph state, since the listing is answered from the catalogue alone.
ferrule::core::ToolRoute list_recipe_queries_route(std::shared_ptr<const RecipeCatalogue> catalogue) {
  ferrule::core::ToolRoute route;
  route.definition.name = "list_recipe_queries";
  route.definition.description =
      "List the served recipes; name one recipe to see its queries with their parameter schemas.";
  // The schema is parsed when the route is built, and a malformed literal would throw at that
  // point. Its single property and the ban on additional ones mirror what list_recipe_queries_call
  // accepts.
  route.definition.input_schema = vantrel::json_release::share_json_tree(nlohmann::json::parse(
      R"({"type":"object","properties":{"recipe":{"type":"string",
          "description":"Optional recipe name. Omit for compact catalog summaries."}},
          "additionalProperties":false})"));
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [catalogue = std::move(catalogue)](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        return list_recipe_queries_call(*catalogue, context.arguments);
      });
  return route;
}

ferrule::core::ToolRoute run_recipe_query_route(std::shared_ptr<tools::ServedGraphState> state,
                                                std::shared_ptr<const RecipeCatalogue> catalogue) {
  ferrule::core::ToolRoute route;
  route.definition.name = "run_recipe_query";
  route.definition.description =
      "Run one stored, read-only recipe query by recipe and query name with variables checked against its "
      "declared schema; answers at most 200 rows.";
  // In this raw string the \n and \" sequences are JSON escapes that the parser decodes. A real
  // line break inside a JSON string would make the parse throw, and a closing parenthesis directly
  // followed by a double quote would end the literal early.
  route.definition.input_schema = vantrel::json_release::share_json_tree(nlohmann::json::parse(
      R"({"type":"object","properties":{
          "recipe":{"type":"string","description":"The recipe's name, as the catalogue in this description lists it."},
          "query":{"type":"string","description":"The query's name within that recipe."},
          "variables":{"type":"object"},
          "include_cypher":{"type":"boolean","default":false,"description":"Include the stored parameterized Cypher and separate parameters map for\naudit. Both fields are omitted when this is false."},
          "valid_at":{"type":"string","description":"Run the query as of this date — an ISO date (`\"2020-06-30\"`) or\ndatetime (`\"2020-06-30T12:00:00\"`) — or pass `\"all\"` to read every\nversion. Same as writing the prefix `FOR VALID_TIME AS OF\ndate('2020-06-30')` or `FOR VALID_TIME ALL` before the stored query.\nWithout it a graph with validity declarations answers as of the\nserver's default (today unless `--valid-time-default` says otherwise);\na date needs a validity declaration (`db.temporal.declarations()`),\n`\"all\"` does not."}},
          "required":["recipe","query"],"additionalProperties":false})"));
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [state = std::move(state), catalogue = std::move(catalogue)](
          ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        return run_recipe_query_call(*state, *catalogue, context.arguments, context.request.cancelled);
      });
  return route;
}

}  // namespace tessel::mcp::recipes
