/*
 * Gathers the recipe layers, counts what each one contributes and merges them into the served
 * catalogue. The manifest's layer is parsed on its own and may be refused; its result is then
 * handed to the load together with the producer's, and the graph's layer is read there. The
 * resulting report carries the catalogue, the counts and the skipped records, from which the
 * banner text is made.
 */
#include "recipe_queries/recipe_catalogue_load.hpp"

#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "graph/recipes/graph_recipe_catalogue.hpp"
#include "server/support/logging.hpp"

namespace tessel::mcp::recipes {
namespace {

using graph::recipes::RecipeCatalogue;

// Both names must match: the same query name under another recipe does not override.
bool holds_query(const RecipeCatalogue& catalogue, const std::string& recipe, const std::string& query) {
  const auto found = catalogue.find(recipe);
  return found != catalogue.end() && found->second.queries.contains(query);
}

// The active graph's layer, read under the state's read lock and released before anything else happens.
graph::recipes::GraphRecipeLayer graph_layer(tools::ServedGraphState& state) {
  // Held until the layer has been read, because the engine and the active graph both come from the
  // state. No active graph and a failed read give the same empty layer.
  std::shared_lock lock(state.active_mutex());
  if (!state.active()) return {};
  auto layer = graph::recipes::graph_recipe_catalogue(state.engine(), state.active()->graph);
  if (!layer) return {};
  return std::move(*layer);
}

}  // namespace

std::expected<RecipeCatalogue, std::string> manifest_recipe_catalogue(const std::optional<nlohmann::json>& extensions) {
  // Extensions that are absent or not an object count as no recipes, just like a missing key; only
  // a catalogue that is present and fails to parse is an error.
  if (!extensions || !extensions->is_object() || !extensions->contains("cypher_recipes")) return RecipeCatalogue{};
  auto parsed = graph::recipes::parse_recipe_catalogue(extensions->at("cypher_recipes"));
  if (!parsed) return std::unexpected("extensions.cypher_recipes parse failed: " + parsed.error());
  if (!parsed->empty()) {
    ferrule::log::emit(ferrule::log::Level::info, "recipe_queries", "Cypher recipe catalog validated",
                       {{"recipes", std::to_string(parsed->size())},
                        {"queries", std::to_string(graph::recipes::recipe_query_count(*parsed))}});
  }
  return std::move(*parsed);
}

RecipeLoadReport load_recipe_catalogue(RecipeServingMode mode, tools::ServedGraphState& state, RecipeCatalogue producer,
                                       RecipeCatalogue manifest, std::FILE* warnings) {
  RecipeLoadReport report;
  graph::recipes::GraphRecipeLayer carried;
  // In the other mode `carried` stays empty, so the graph counts remain zero and nothing is
  // skipped.
  if (mode == RecipeServingMode::GraphFile) carried = graph_layer(state);
  for (const auto& skipped : carried.skipped) {
    if (warnings)
      std::fprintf(warnings, "warning: graph-carried recipe query skipped recipe=%s query=%s reason=%s\n",
                   skipped.recipe.c_str(), skipped.name.c_str(), skipped.message.c_str());
    report.skipped.push_back(skipped.recipe + "/" + skipped.name + ": " + skipped.message);
  }
  // Counting has to finish before the merge below, which moves all three layers away. Suppose the
  // producer has r.a and r.b, and the graph and the manifest each have r.b: the graph then counts
  // 0 served and 1 overridden, the producer 1 and 1.
  for (const auto& [recipe_name, recipe] : carried.catalogue)
    for (const auto& [query_name, query] : recipe.queries)
      ++(holds_query(manifest, recipe_name, query_name) ? report.graph_overridden : report.graph_served);
  // A producer query hidden by both later layers is still counted once.
  for (const auto& [recipe_name, recipe] : producer)
    for (const auto& [query_name, query] : recipe.queries)
      ++(holds_query(carried.catalogue, recipe_name, query_name) || holds_query(manifest, recipe_name, query_name)
             ? report.producer_overridden
             : report.producer_served);
  // The graph goes over the producer first and the manifest over that result; this nesting is what
  // gives the layers their precedence, and the counts above assume it.
  report.catalogue = graph::recipes::merge_recipe_catalogues(
      graph::recipes::merge_recipe_catalogues(std::move(producer), std::move(carried.catalogue)), std::move(manifest));
  return report;
}

std::vector<std::string> recipe_query_ids(const RecipeCatalogue& catalogue) {
  std::vector<std::string> ids;
  ids.reserve(graph::recipes::recipe_query_count(catalogue));
  for (const auto& [recipe_name, recipe] : catalogue)
    for (const auto& [query_name, query] : recipe.queries) ids.push_back(recipe_name + "." + query_name);
  return ids;
}

// The served count is shown even when zero, the others only when there is something to tell: 3
// served and 1 overridden gives "producer recipes: 3 served, 1 overridden by the graph or the
// manifest". The manifest's own queries get no line.
std::string recipe_banner_lines(const RecipeLoadReport& report) {
  std::string lines = "producer recipes: " + std::to_string(report.producer_served) + " served";
  if (report.producer_overridden != 0)
    lines += ", " + std::to_string(report.producer_overridden) + " overridden by the graph or the manifest";
  lines += "\ngraph recipes: " + std::to_string(report.graph_served) + " served";
  if (report.graph_overridden != 0)
    lines += ", " + std::to_string(report.graph_overridden) + " overridden by the manifest";
  if (!report.skipped.empty()) {
    lines += ", " + std::to_string(report.skipped.size()) + " skipped: ";
    for (std::size_t i = 0; i < report.skipped.size(); ++i) lines += (i ? "; " : "") + report.skipped[i];
  }
  lines += '\n';
  return lines;
}

}  // namespace tessel::mcp::recipes
