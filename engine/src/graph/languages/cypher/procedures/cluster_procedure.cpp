/*
 * Turns the nodes bound by the incoming rows into points, clusters them and emits one row per
 * labelled point. The options decide both steps: an empty property list means points on the globe,
 * a filled one means feature vectors, and the point building and the clustering test that same
 * condition. Nodes and points travel in parallel vectors, so the label at position p belongs to
 * the node at position p. Failures come back as error values, and the loops over rows, nodes and
 * labels poll the statement's deadline.
 */
#include "graph/languages/cypher/procedures/cluster_procedure.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "graph/algorithms/point_clustering.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_geometry.hpp"
#include "graph/languages/cypher/procedures/algorithm_options.hpp"
#include "graph/storage/node_view.hpp"
#include "hashing/flat_hash.hpp"
#include "text/unicode_text.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using datatypes::ValueKind;
using executor::ResultRow;
using storage::NodeIndex;

namespace {

// The checked form of the method text: call_cluster refuses unknown names before run_clustering
// has to choose.
enum class Method : std::uint8_t { Dbscan, Kmeans };

// The initial values double as the defaults handed to the argument readers. DBSCAN alone uses eps
// and min_points, k-means alone uses k and max_iterations, and normalize counts only when
// properties are named.
struct ClusterOptions {
  std::string method = "dbscan";
  double eps = 0.5;
  std::uint64_t min_points = 3;
  std::uint64_t k = 5;
  std::uint64_t max_iterations = 100;
  bool normalize = false;
  // Empty: spatial mode.
  std::vector<std::string> properties;
};

// Reads the arguments without refusing any itself. The method name is only lower-cased here, so
// "KMeans" matches "kmeans" later, and call_cluster checks it.
ClusterOptions cluster_options(const ProcedureArgs& args) {
  ClusterOptions options;
  if (auto method = executor::procedure_param_string(args, "method")) {
    // The lower-casing appends, so the default has to go first; otherwise the text would read
    // "dbscankmeans".
    options.method.clear();
    text::append_lower_case(options.method, *method);
  }
  options.eps = executor::procedure_param_f64(args, "eps", options.eps);
  options.min_points = executor::procedure_param_u64(args, "min_points", options.min_points);
  options.k = executor::procedure_param_u64(args, "k", options.k);
  options.max_iterations = executor::procedure_param_u64(args, "max_iterations", options.max_iterations);
  // A value that is not a Boolean is passed over and leaves normalize false.
  if (const Value* value = argument(args, "normalize"); value != nullptr && value->is(ValueKind::Boolean))
    options.normalize = value->as_boolean();
  // Elements that are not strings are skipped. The order of the names becomes the order of the
  // feature dimensions.
  if (const Value* value = argument(args, "properties"))
    for (const Value& element : executor::parse_list_literal_text(*value))
      if (element.is(ValueKind::String)) options.properties.push_back(element.as_string());
  return options;
}

// The distinct nodes the rows bind, in order of first appearance.
executor::Outcome<std::vector<NodeIndex>> bound_nodes(const executor::CypherExecutor& ex,
                                                      const std::vector<ResultRow>& rows) {
  // The vector keeps the order and the set only answers whether a node was seen. Bindings 7, 9 in
  // one row and 7, 4 in the next give 7, 9, 4.
  std::vector<NodeIndex> nodes;
  hashing::FlatHashSet<NodeIndex> seen;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (auto ok = executor::check_deadline_periodic(ex, r); !ok) return executor::fail(std::move(ok.error()));
    for (const auto& [name, binding] : rows[r].node_bindings.entries())
      if (const auto node = rows[r].node(name); node && seen.insert(*node).second) nodes.push_back(*node);
  }
  return nodes;
}

// A Float64, an Int64, or a String in plain decimal form (or inf, infinity, nan in any case), without spaces.
std::optional<double> coordinate_of(const Value* value) {
  // Null pointers, other kinds and malformed text all give no coordinate, which makes the caller
  // try the geometry or drop the node.
  if (value == nullptr) return std::nullopt;
  if (value->is(ValueKind::Float64)) return value->as_float64();
  if (value->is(ValueKind::Int64)) return static_cast<double>(value->as_int64());
  if (!value->is(ValueKind::String)) return std::nullopt;
  std::string_view text = value->as_string();
  // from_chars takes a leading minus but not a plus.
  const bool plus = text.starts_with('+');
  // With the plus removed, "+-5" would parse as -5, so a minus after a plus is refused below. A
  // lone "+" becomes empty and is refused too.
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  double parsed = 0.0;
  // The parse must consume the whole text: "12.5N" stops at the N and is refused, as is a number
  // out of range for a double.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return parsed;
}

// A property name the graph's interner does not know gives no value, just like a node that lacks
// the property.
std::optional<double> read_number_property(const dir_graph::DirGraph& graph, const storage::NodeProperties& view,
                                           std::string_view property) {
  const auto name = storage::property_name(graph_interner(graph), property);
  if (!name) return std::nullopt;
  const storage::PropertyRead read = storage::node_properties_get_by_name(view, *name);
  return coordinate_of(read.get());
}

// The node's (latitude, longitude): the configured coordinate pair, else the centroid of the configured
// geometry; none for a type without a spatial configuration.
std::optional<algorithms::GeoPoint> spatial_point(const dir_graph::DirGraph& graph,
                                                  const storage::NodeProperties& view) {
  const auto type = graph_interner(graph).try_resolve(view.record->node_type);
  if (!type) return std::nullopt;
  const auto config = graph_catalogue(graph).spatial_configs().find(std::string(*type));
  if (config == graph_catalogue(graph).spatial_configs().end()) return std::nullopt;
  // value_or returns the pair by value, and binding it to a const reference keeps that temporary
  // alive, so both names stay valid for the rest of the function.
  const auto& [latitude_name, longitude_name] =
      config->second.location.value_or(std::pair<std::string, std::string>{"latitude", "longitude"});
  const auto latitude = read_number_property(graph, view, latitude_name);
  const auto longitude = read_number_property(graph, view, longitude_name);
  // Both halves are needed. A node with a latitude of 48.1 but no readable longitude goes on to
  // the geometry, if one is configured.
  if (latitude && longitude) return algorithms::GeoPoint{*latitude, *longitude};
  if (!config->second.geometry) return std::nullopt;
  const auto name = storage::property_name(graph_interner(graph), *config->second.geometry);
  if (!name) return std::nullopt;
  const storage::PropertyRead read = storage::node_properties_get_by_name(view, *name);
  // The geometry is read from WKT text only; a value of another kind, text that does not parse, or
  // a shape without a centroid leaves the node out.
  if (read.get() == nullptr || !read.get()->is(ValueKind::String)) return std::nullopt;
  const auto geometry = executor::scalar_functions::parse_wkt(read.get()->as_string());
  if (!geometry) return std::nullopt;
  const auto centroid = executor::scalar_functions::geometry_centroid(*geometry);
  if (!centroid) return std::nullopt;
  return algorithms::GeoPoint{centroid->lat, centroid->lon};
}

// Every listed property as a number (UniqueId, Int64 or Float64), or none when one is absent or another kind.
std::optional<std::vector<double>> feature_point(const dir_graph::DirGraph& graph, const storage::NodeProperties& view,
                                                 const std::vector<std::string>& properties) {
  // All or nothing, so each returned vector has exactly one number per listed property and the
  // distances compare equal lengths. Unlike coordinates, numbers held as strings are not accepted:
  // "3.5" drops the node.
  std::vector<double> features;
  features.reserve(properties.size());
  for (const std::string& property : properties) {
    const auto name = storage::property_name(graph_interner(graph), property);
    if (!name) return std::nullopt;
    const storage::PropertyRead read = storage::node_properties_get_by_name(view, *name);
    const Value* value = read.get();
    if (value == nullptr) return std::nullopt;
    if (value->is(ValueKind::UniqueId))
      features.push_back(static_cast<double>(value->as_unique_id()));
    else if (value->is(ValueKind::Int64))
      features.push_back(static_cast<double>(value->as_int64()));
    else if (value->is(ValueKind::Float64))
      features.push_back(value->as_float64());
    else
      return std::nullopt;
  }
  return features;
}

std::string quoted_property_list(const std::vector<std::string>& properties) {
  std::string out = "[";
  for (const std::string& property : properties) {
    // The opening bracket already counts as one character, so a size above 1 means a name has been
    // written. Names age and score give ["age", "score"].
    if (out.size() > 1) out += ", ";
    out += '"' + property + '"';
  }
  return out + "]";
}

// A routine that stopped at the statement's limits answers with the statement's own timeout or cancel text.
executor::Status clustering_failure(const executor::CypherExecutor& ex, std::string error) {
  // The error text is not examined: once the deadline check fails, its status wins over whatever
  // the routine reported. Both paths return a failure.
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return ok;
  return executor::fail(std::move(error));
}

// build_points fills either spatial or features, never both, and the filled one has the same
// length as nodes.
struct Points {
  std::vector<NodeIndex> nodes;  // the node of each point
  std::vector<algorithms::GeoPoint> spatial;
  algorithms::FeaturePoints features;
};

executor::Outcome<Points> build_points(const executor::CypherExecutor& ex, const std::vector<NodeIndex>& nodes,
                                       const ClusterOptions& options) {
  const dir_graph::DirGraph& graph = *ex.graph;
  Points points;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, i); !ok) return executor::fail(std::move(ok.error()));
    const auto view = storage::storage_node_view(graph_backend(graph), nodes[i]);
    // A node without a view in storage is skipped, as is one that yields no point, so the result
    // may be shorter than the input or empty.
    if (!view) continue;
    if (options.properties.empty()) {
      if (auto point = spatial_point(graph, *view)) {
        points.spatial.push_back(*point);
        // The node is pushed only together with its point; pushing it on its own would shift the
        // later labels to wrong nodes.
        points.nodes.push_back(nodes[i]);
      }
    } else if (auto point = feature_point(graph, *view, options.properties)) {
      points.features.push_back(std::move(*point));
      points.nodes.push_back(nodes[i]);
    }
  }
  return points;
}

// Takes the points by mutable reference because it may fill or rescale the features in place. It
// changes neither the number nor the order of points, which the caller relies on to match labels
// to nodes.
algorithms::AlgorithmResult<std::vector<std::int64_t>> run_clustering(Points& points, Method method,
                                                                      const ClusterOptions& options,
                                                                      const algorithms::RunLimits& limits) {
  const bool spatial = options.properties.empty();
  if (spatial && method == Method::Kmeans) {
    // Plain Euclidean distance on degrees.
    for (const algorithms::GeoPoint& point : points.spatial)
      points.features.push_back({point.latitude, point.longitude});
  }
  // Rescaling has to come before distances are measured, so with normalize on, eps applies to the
  // rescaled values.
  if (!spatial && options.normalize) algorithms::rescale_min_max(points.features);
  if (method == Method::Kmeans)
    return algorithms::kmeans_labels(points.features, options.k, options.max_iterations, limits);
  // DBSCAN works in two stages: the neighbours within eps are collected first, under a cap on the
  // entries, and the labels are then derived from them with min_points.
  auto neighbours =
      spatial ? algorithms::geodesic_neighbours(points.spatial, options.eps, algorithms::kDefaultMaxNeighbourEntries,
                                                limits)
              : algorithms::euclidean_neighbours(points.features, options.eps,
                                                 algorithms::kDefaultMaxNeighbourEntries, limits);
  if (!neighbours) return std::unexpected(std::move(neighbours.error()));
  return algorithms::dbscan_labels(*neighbours, options.min_points, limits);
}

}  // namespace

// The checks run in a fixed order, which decides the error a caller sees: with no bound nodes, the
// missing MATCH is reported even if the method name is unknown too.
ProcedureRows call_cluster(const executor::CypherExecutor& ex, const ProcedureArgs& args,
                           const std::vector<YieldItem>& items, const std::vector<ResultRow>& rows) {
  const ClusterOptions options = cluster_options(args);
  auto nodes = bound_nodes(ex, rows);
  if (!nodes) return executor::fail(std::move(nodes.error()));
  if (nodes->empty()) return executor::fail(std::string(kClusterNeedsNodesText));
  Method method = Method::Dbscan;
  if (options.method == "kmeans")
    method = Method::Kmeans;
  else if (options.method != "dbscan")
    return executor::fail("Unknown clustering method '" + options.method + "'. Available: dbscan, kmeans");
  auto points = build_points(ex, *nodes, options);
  if (!points) return executor::fail(std::move(points.error()));
  // Nodes were bound but none gave a point; the text depends on the mode, and in feature mode it
  // lists the properties asked for.
  if (points->nodes.empty()) {
    if (options.properties.empty()) return executor::fail(std::string(kClusterNoSpatialDataText));
    return executor::fail("No nodes have all required numeric properties: " + quoted_property_list(options.properties));
  }
  auto labels = run_clustering(*points, method, options, run_limits_of(ex));
  // clustering_failure always holds an error, so calling error() on its result is valid.
  if (!labels) return executor::fail(clustering_failure(ex, std::move(labels.error())).error());
  // The routine may succeed just as the time runs out, so the deadline is read once more before
  // rows are built.
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  std::vector<ResultRow> out;
  out.reserve(labels->size());
  for (std::size_t p = 0; p < labels->size(); ++p) {
    if (auto ok = executor::check_deadline_periodic(ex, p); !ok) return executor::fail(std::move(ok.error()));
    ResultRow& row = out.emplace_back();
    for (const YieldItem& item : items) {
      // Each item is matched by its yielded name but bound under its output name. An item with
      // another name adds no column.
      if (item.name == "node") row.bind_node(output_name(item), points->nodes[p]);
      if (item.name == "cluster") row.bind_value(output_name(item), Value::int64((*labels)[p]));
    }
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::procedures
