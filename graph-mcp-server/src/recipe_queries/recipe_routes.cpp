/*
 * Registers the tools that serve the recipe catalogue: one for each query that declares a tool
 * name, if enabled, then the list tool and the run tool. Name conflicts are checked against the
 * router before the first registration, so a refusal leaves no recipe route behind. The catalogue
 * text is fitted to its byte budget in one of three forms, and that choice also decides what the
 * list tool says about itself. The run tool's input schema is then narrowed to the recipe and
 * query names that exist.
 */
#include "recipe_queries/recipe_routes.hpp"
#include "json_release/shared_json_tree.hpp"

#include <algorithm>

#include "param/schema_keywords.hpp"
#include "recipe_queries/recipe_catalogue_load.hpp"
#include "recipe_queries/recipe_tools.hpp"
#include "text/utf8.hpp"

namespace tessel::mcp::recipes {
namespace {

using graph::recipes::RecipeCatalogue;

constexpr std::string_view kRunBaseDescription =
    "Run one exact, boot-validated, read-only Cypher recipe query with strictly validated variables. Returns all "
    "rows up to the MCP payload limit or a structured error; use cypher_query for unmatched or broader questions.";
// Each of the three headers belongs with one of the three list parts below.
// run_description_block() picks both together, so that the run tool and the list tool describe the
// same form of the catalogue.
constexpr std::string_view kFullHeader = "Catalogue \u2014 call with `recipe` and `query` from this list:";
constexpr std::string_view kShortenedHeader =
    "Catalogue \u2014 call with `recipe` and `query` from this list; descriptions are shortened, see "
    "list_recipe_queries for the full text:";
constexpr std::string_view kNamesOnlyHeader = "Catalogue \u2014 see list_recipe_queries for parameters:";
constexpr std::string_view kListFirstPart =
    "List the boot-validated Cypher recipe catalog. Omit `recipe` for compact recipe summaries; provide it to "
    "inspect that recipe's named queries and parameter schemas. ";
constexpr std::string_view kListFullPart =
    "The routing is already in run_recipe_query's description; call this only for a recipe not listed there.";
constexpr std::string_view kListShortenedPart =
    "run_recipe_query's description carries every query's name and parameters, with descriptions shortened to "
    "fit; call this for the full description of a query before using it.";
constexpr std::string_view kListNamesOnlyPart =
    "run_recipe_query's description lists the `recipe.query` names only; call this for their descriptions and "
    "parameter schemas.";
constexpr std::string_view kVariablesDescription =
    "Variables for the chosen query, as named in the catalogue block in this tool's description. Required even "
    "for a parameter-free query (pass `{}`).";
constexpr std::string_view kValidAtDescription =
    "Run the query as of this date \u2014 an ISO date (\"2020-06-30\") or datetime (\"2020-06-30T12:00:00\") "
    "\u2014 or pass \"all\" to read every version. Same as writing the prefix FOR VALID_TIME AS OF "
    "date('2020-06-30') or FOR VALID_TIME ALL before the stored query. Without it a graph with validity "
    "declarations answers as of the server's default (today unless --valid-time-default says otherwise); a date "
    "needs a validity declaration (db.temporal.declarations()), \"all\" does not.";

// Both names are reserved: conflict() refuses a query tool that asks for either, and registration
// stops if one is already taken.
constexpr std::string_view kListName = "list_recipe_queries";
constexpr std::string_view kRunName = "run_recipe_query";

// The first `limit` characters of `text`, with "…" when it had more.
std::string cut_description(const std::string& text, std::size_t limit) {
  // Moves by whole UTF-8 sequences, so a character is never split: a limit of 3 on "naïve" keeps
  // four bytes and gives "naï…". The minimum step of 1 keeps the loop moving should the reported
  // length be 0.
  std::size_t offset = 0;
  for (std::size_t kept = 0; kept < limit && offset < text.size(); ++kept)
    offset += std::max<std::size_t>(1, tessel::text::utf8_sequence_length(text, offset));
  // A text of exactly `limit` characters ends here and gets no ellipsis. The comparison is >=
  // because a sequence broken off at the end of the text may carry the offset past it.
  if (offset >= text.size()) return text;
  return text.substr(0, offset) + "\u2026";
}

std::string parameter_text(const nlohmann::json& declaration) {
  const auto properties = declaration.find("properties");
  // A declaration without properties, with an empty set or with one that is not an object reads as
  // "none".
  if (properties == declaration.end() || !properties->is_object() || properties->empty()) return "none";
  const auto required = declaration.find("required");
  // Used when the declaration has no "required" list, so that no parameter is marked as required.
  const nlohmann::json no_required = nlohmann::json::array();
  std::string text;
  for (const auto& [name, schema] : properties->items()) {
    if (!text.empty()) text += ", ";
    text += parameter_summary(name, schema, required != declaration.end() ? *required : no_required);
  }
  return text;
}

// One query that asks for a tool of its own, flattened out of the catalogue. The members are
// copies, so the parameters can be extended for the tool's schema without touching the catalogue.
struct QueryTool {
  std::string tool;
  std::string recipe;
  std::string query;
  std::string description;
  nlohmann::json parameters;
};

// Queries without a tool name are skipped; they remain reachable through run_recipe_query. The
// order is that of the catalogue, which is also the order of registration.
std::vector<QueryTool> query_tools(const RecipeCatalogue& catalogue) {
  std::vector<QueryTool> tools;
  for (const auto& [recipe_name, recipe] : catalogue)
    for (const auto& [query_name, query] : recipe.queries)
      if (query.tool)
        tools.push_back({*query.tool, recipe_name, query_name, query.description, query.parameters.declaration});
  return tools;
}

// The run_recipe_query description block within the byte budget: in full when it fits, else with descriptions cut
// to the longest length that fits, else names only. Returns the block and the list tool's second part.
std::pair<std::string, std::string_view> run_description_block(const RecipeCatalogue& catalogue,
                                                               const RecipeRouteOptions& options) {
  // The budget counts bytes and not characters, and the header is part of the block: one em dash
  // takes three bytes.
  const auto fits = [&](const std::string& block) { return block.size() <= options.block_budget; };
  std::string full = catalogue_block(catalogue, kFullHeader, false, 0);
  if (fits(full)) return {std::move(full), kListFullPart};
  // A limit of 0 leaves the descriptions out entirely. If even that form is too big, there is no
  // length to search for and only the names are listed. If it fits, the search below can start
  // from a length known to fit.
  if (!fits(catalogue_block(catalogue, kShortenedHeader, true, 0))) {
    std::string names(kNamesOnlyHeader);
    names += '\n';
    const auto ids = recipe_query_ids(catalogue);
    for (std::size_t i = 0; i < ids.size(); ++i) names += (i ? ", " : "") + ids[i];
    return {std::move(names), kListNamesOnlyPart};
  }
  std::uint64_t lo = 0;
  // No description is cut to more than description_budget characters, even when the block has
  // room. With a budget of 0 the loop does not run.
  std::uint64_t hi = options.description_budget;
  while (lo < hi) {
    // Rounded up so that the range shrinks in both branches. With lo = 4 and hi = 5, mid is 5;
    // rounding down would give 4, and a fitting block would then set lo to 4 again without end. lo
    // holds a length that fits at every step.
    const std::uint64_t mid = lo + (hi - lo + 1) / 2;
    if (fits(catalogue_block(catalogue, kShortenedHeader, true, mid))) lo = mid;
    else hi = mid - 1;
  }
  return {catalogue_block(catalogue, kShortenedHeader, true, lo), kListShortenedPart};
}

// Returns the full refusal text when the tool's name is taken, or nothing when it is free.
std::optional<std::string> conflict(const ferrule::core::ToolRouter& router, const QueryTool& tool,
                                    const RecipeRouteOptions& options) {
  std::string owner;
  // Tested by name because the two fixed routes are registered after the query tools, so the
  // router cannot yet show them as taken.
  if (tool.tool == kRunName || tool.tool == kListName) {
    owner = "the recipe catalogue's own fixed route";
  } else if (router.find(tool.tool)) {
    // The router alone decides that there is a conflict; manifest_tools only tells which kind of
    // owner to name.
    owner = std::ranges::find(options.manifest_tools, tool.tool) != options.manifest_tools.end()
                ? "a manifest `tools:` entry"
                : "an already-registered tool \u2014 a built-in or a downstream domain tool";
  } else {
    return std::nullopt;
  }
  return "recipe query " + tool.recipe + "." + tool.query + " asks to be served as tool " +
         param::quoted_name(tool.tool) + ", a name already owned by " + owner +
         ": rename the query's `tool:`, or drop it and reach the query through run_recipe_query";
}

}  // namespace

// Builds one parameter's text. For a required "mode" with type ["string","null"], enum ["a","b"]
// and default "a" it gives: mode: string|null one of ["a","b"] ="a" (required). A schema that is
// not an object, or that has no type, reads as "any".
std::string parameter_summary(const std::string& name, const nlohmann::json& schema, const nlohmann::json& required) {
  std::string type = "any";
  if (schema.is_object()) {
    if (const auto given = schema.find("type"); given != schema.end()) {
      if (given->is_string()) {
        type = given->get<std::string>();
      } else if (given->is_array()) {
        // Drops the "any" set above so that the joined names start from nothing; members that are
        // not strings are passed over.
        type.clear();
        for (const auto& member : *given) {
          if (!member.is_string()) continue;
          if (!type.empty()) type += '|';
          type += member.get<std::string>();
        }
      }
    }
  }
  std::string line = name + ": " + type;
  if (schema.is_object()) {
    if (const auto values = schema.find("enum"); values != schema.end() && values->is_array()) {
      line += " one of [";
      for (std::size_t i = 0; i < values->size(); ++i) line += (i ? "," : "") + (*values)[i].dump();
      line += "]";
    }
    if (const auto fallback = schema.find("default"); fallback != schema.end()) line += " =" + fallback->dump();
  }
  // The name is compared as a JSON string, so it must match an entry exactly, including case.
  if (required.is_array() && std::ranges::find(required, nlohmann::json(name)) != required.end()) line += " (required)";
  return line;
}

// Writes the header, then one line per query, such as "roads.near — Nearest roads; params: none →
// tool: near_roads". `limit` counts only when `shortened` is set, and 0 then leaves out the
// description together with its dash.
std::string catalogue_block(const RecipeCatalogue& catalogue, std::string_view header, bool shortened,
                            std::size_t limit) {
  std::string block(header);
  for (const auto& [recipe_name, recipe] : catalogue) {
    for (const auto& [query_name, query] : recipe.queries) {
      block += '\n';
      block += recipe_name + "." + query_name;
      if (!shortened) block += " \u2014 " + query.description;
      else if (limit > 0) block += " \u2014 " + cut_description(query.description, limit);
      block += "; params: " + parameter_text(query.parameters.declaration);
      if (query.tool) block += " \u2192 tool: " + *query.tool;
    }
  }
  return block;
}

// Does nothing when the property is absent or is not an object, so it narrows what the schema
// already declares and adds no new parameter.
void set_property_enum(nlohmann::json& properties, const std::string& name, const std::vector<std::string>& values) {
  if (!properties.is_object()) return;
  const auto property = properties.find(name);
  if (property == properties.end() || !property->is_object()) return;
  (*property)["enum"] = values;
}

std::expected<std::size_t, RecipeCatalogError> register_recipe_routes(
    ferrule::core::MethodServer& server, std::shared_ptr<tools::ServedGraphState> state,
    std::shared_ptr<const RecipeCatalogue> catalogue, const RecipeRouteOptions& options) {
  // An empty catalogue registers nothing at all, not even the two fixed tools.
  if (catalogue->empty()) return 0;
  std::vector<QueryTool> tools;
  if (options.recipe_tools) {
    // Building the index finds a tool name claimed by two queries, which the router check below
    // could not see because neither is registered yet.
    if (auto index = graph::recipes::recipe_tool_index(*catalogue); !index)
      return std::unexpected(RecipeCatalogError{std::move(index.error())});
    tools = query_tools(*catalogue);
  }
  {
    const auto router = server.tool_router_snapshot();
    // Collects both names before refusing, so that one message lists every fixed route that is
    // taken.
    std::string present;
    for (const auto name : {kListName, kRunName})
      if (router->find(std::string(name))) present += (present.empty() ? "" : ", ") + std::string(name);
    if (!present.empty())
      return std::unexpected(
          RecipeCatalogError{"Cypher recipe routes conflict with already-registered tool(s): " + present});
    for (const auto& tool : tools)
      if (auto refused = conflict(*router, tool, options)) return std::unexpected(RecipeCatalogError{std::move(*refused)});
  }

  for (const auto& tool : tools) {
    nlohmann::json schema = tool.parameters;
    // Gives a query without parameters an empty object, so that valid_at has a place to go.
    if (!schema.contains("properties")) schema["properties"] = nlohmann::json::object();
    // Stays false when the query declares a valid_at of its own. That property is then left as
    // declared, and the flag tells the route that valid_at was not added here.
    bool valid_at_added = false;
    if (schema["properties"].is_object() && !schema["properties"].contains("valid_at")) {
      schema["properties"]["valid_at"] = {{"type", "string"}, {"description", kValidAtDescription}};
      valid_at_added = true;
    }
    // The state pointer is copied for each query tool; it may be moved only into the run route
    // below, its last use.
    server.register_tool_route(recipe_query_tool_route(state, catalogue, tool.tool, {tool.recipe, tool.query}, tool.description,
                                                       std::move(schema), valid_at_added));
  }

  const auto [block, list_part] = run_description_block(*catalogue, options);
  auto list = list_recipe_queries_route(catalogue);
  // Replaces the description that came with the route, so that it agrees with the form chosen for
  // the run tool's block.
  list.definition.description = std::string(kListFirstPart) + std::string(list_part);
  server.register_tool_route(std::move(list));

  auto run = run_recipe_query_route(std::move(state), catalogue);
  run.definition.description = std::string(kRunBaseDescription) + "\n\n" + block;
  // The edits are made on a copy of the schema, which is then shared again as a new tree, so other
  // holders of the old one see no change.
  nlohmann::json input = *run.definition.input_schema;
  if (auto& properties = input["properties"]; properties.is_object()) {
    std::vector<std::string> recipes;
    // Gathers the query names of all recipes, each once: recipes a{x, y} and b{x} give [x, y]. The
    // schema therefore does not tie a query to its recipe; a wrong pair such as b.y is answered by
    // run_catalogue_query() with unknown_query.
    std::vector<std::string> queries;
    for (const auto& [recipe_name, recipe] : *catalogue) {
      recipes.push_back(recipe_name);
      for (const auto& [query_name, query] : recipe.queries)
        if (std::ranges::find(queries, query_name) == queries.end()) queries.push_back(query_name);
    }
    set_property_enum(properties, "recipe", recipes);
    set_property_enum(properties, "query", queries);
    if (auto variables = properties.find("variables"); variables != properties.end() && variables->is_object())
      (*variables)["description"] = kVariablesDescription;
  }
  run.definition.input_schema = vantrel::json_release::share_json_tree(std::move(input));
  server.register_tool_route(std::move(run));
  // The two fixed tools are added to the count, so three query tools give 5.
  return tools.size() + 2;
}

}  // namespace tessel::mcp::recipes
