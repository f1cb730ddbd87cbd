/*
 * Writes a type's spatial configuration as ordered JSON for the storage's change capture, then
 * stores the configuration in the catalog. When no JSON can be made, the capture is skipped but
 * the configuration is still stored.
 */
#include "graph/dir_graph/spatial_declaration.hpp"

#include <nlohmann/json.hpp>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/storage/capture_payload.hpp"

namespace tessel::graph::dir_graph {

std::optional<std::string> spatial_config_json(const SpatialConfig& config) {
  // Insertion order is the key order of the form; a plain object would sort the keys.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (config.location) json["location"] = {config.location->first, config.location->second};
  if (config.geometry) json["geometry"] = *config.geometry;
  if (!config.points.empty()) {
    // ordered_json keeps its members in a vector, so adding "shapes" later may move this object;
    // the reference must not be used past this block.
    nlohmann::ordered_json& points = json["points"] = nlohmann::ordered_json::object();
    for (const auto& [name, pair] : config.points) points[name] = {pair.first, pair.second};
  }
  if (!config.shapes.empty()) {
    nlohmann::ordered_json& shapes = json["shapes"] = nlohmann::ordered_json::object();
    for (const auto& [name, value] : config.shapes) shapes[name] = value;
  }
  try {
    // Invalid UTF-8 surfaces only here, because building the object does not check its strings.
    return json.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void merge_spatial_config(DirGraph& graph, std::string_view type, SpatialConfig config) {
  if (auto json = spatial_config_json(config)) {
    storage::capture_payload(*DirGraphBuilder::store(graph).backend,
                             storage::SpatialConfigChange{std::string(type), std::move(*json)});
  }
  // The configuration is moved only now, since the JSON above is built from it.
  DirGraphBuilder::catalog(graph).spatial_configs.insert_or_assign(std::string(type), std::move(config));
}

}  // namespace tessel::graph::dir_graph
