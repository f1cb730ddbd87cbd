#include "graph/languages/cypher/executor/operators/match/spatial_join.hpp"

#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <utility>
#include <vector>

#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_arguments.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;
using executor::scalar_functions::Geometry;
using executor::scalar_functions::LatLon;

namespace {

namespace bg = boost::geometry;
using Corner = bg::model::point<double, 2, bg::cs::cartesian>;
using Rectangle = bg::model::box<Corner>;
// The value is the container's position in the list of containers.
using Entry = std::pair<Rectangle, std::size_t>;
using RTree = bg::index::rtree<Entry, bg::index::rstar<16>>;

constexpr std::string_view kOperation = "spatial join";

struct Container {
  NodeIndex node = 0;
  Geometry shape;
};

// The nodes of one label in ascending node order, as the label's MATCH would scan them. The scan puts every
// node to the statement's valid-time filter, so under one the R-tree is built from admitted containers only and
// the probe loop meets admitted probes only: the join needs no test of its own to run under the filter.
Outcome<std::vector<NodeIndex>> nodes_of_type(const executor::CypherExecutor& ex, const std::string& type) {
  NodePattern pattern;
  pattern.node_type = type;
  const ResultRow empty;
  const pattern::PatternMatcher matcher = pattern::matcher_for_row(ex, empty, kOperation);
  auto nodes = pattern::find_matching_nodes(matcher, pattern, {});
  if (!nodes) return executor::fail(std::move(nodes.error()));
  return std::move(*nodes);
}

// The point contains() tests of a probe node: for a plain variable its location, else the centroid of its
// shape; for centroid(v) the centroid of its shape, else its location. A probe with neither is no point.
std::optional<LatLon> probe_point(const executor::CypherExecutor& ex, NodeIndex node, SpatialProbeKind kind) {
  // Each node is resolved once here, so the statement's node-geometry cache would only cost.
  const auto spatial = executor::scalar_functions::node_spatial_of(ex, node, false);
  const auto centroid = [&]() -> std::optional<LatLon> {
    if (!spatial.geometry) return std::nullopt;
    auto c = executor::scalar_functions::geometry_centroid(*spatial.geometry);
    return c ? std::optional<LatLon>(*c) : std::nullopt;
  };
  if (kind == SpatialProbeKind::Location) return spatial.location ? spatial.location : centroid();
  return spatial.geometry ? centroid() : spatial.location;
}

// A node the input row binds under the variable must be the joined node; a deleted node is none of them.
bool agrees(const executor::CypherExecutor& ex, const ResultRow& row, const std::string& variable, NodeIndex node) {
  const auto bound = executor::expression::bound_node_of(ex.identity_tracker, row, variable);
  return !bound || (bound->live && bound->node == node);
}

}  // namespace

Outcome<ResultSet> execute_spatial_join(const executor::CypherExecutor& ex, const fused::SpatialJoin& clause,
                                        ResultSet input, const WhereTest* prepared_remainder) {
  ResultSet out;
  out.columns = std::move(input.columns);
  auto container_nodes = nodes_of_type(ex, clause.container_type);
  if (!container_nodes) return executor::fail(std::move(container_nodes.error()));
  if (container_nodes->empty()) return out;
  auto probe_nodes = nodes_of_type(ex, clause.probe_type);
  if (!probe_nodes) return executor::fail(std::move(probe_nodes.error()));
  if (probe_nodes->empty()) return out;

  // Only nodes with a non-empty shape are containers; a location alone contains nothing.
  std::vector<Container> containers;
  std::vector<Entry> entries;
  for (const NodeIndex node : *container_nodes) {
    auto spatial = executor::scalar_functions::node_spatial_of(ex, node, false);
    if (!spatial.geometry) continue;
    const auto bounds = executor::scalar_functions::geometry_bounds(*spatial.geometry);
    if (!bounds) continue;
    entries.emplace_back(Rectangle(Corner(bounds->min_x, bounds->min_y), Corner(bounds->max_x, bounds->max_y)),
                         containers.size());
    containers.push_back({node, std::move(*spatial.geometry)});
  }
  const RTree tree(entries.begin(), entries.end());  // packed bulk load

  // Pairs in probe order; the pairs of one probe in the order the R-tree answers.
  std::vector<std::pair<NodeIndex, NodeIndex>> pairs;
  std::vector<Entry> hits;
  for (std::size_t i = 0; i < probe_nodes->size(); ++i) {
    if (i % 2048 == 0) {
      if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    }
    const NodeIndex probe = (*probe_nodes)[i];
    const auto point = probe_point(ex, probe, clause.probe_kind);
    if (!point) continue;
    // A point meets a rectangle on its edge too (intersects), so a point on a rectangle's edge reaches the exact
    // test.
    hits.clear();
    tree.query(bg::index::intersects(Corner(point->lon, point->lat)), std::back_inserter(hits));
    if (hits.empty()) continue;
    const Geometry item = executor::scalar_functions::point_geometry(point->lon, point->lat);
    for (const Entry& hit : hits) {
      const Container& container = containers[hit.second];
      if (!executor::scalar_functions::geometry_contains(container.shape, item)) continue;
      pairs.emplace_back(container.node, probe);
    }
  }

  // A join that opens the statement starts from one empty row, as a MATCH starts from nothing.
  if (input.rows.empty()) input.rows.emplace_back();
  for (const ResultRow& row : input.rows) {
    for (const auto& [container, probe] : pairs) {
      if (!agrees(ex, row, clause.container_var, container) || !agrees(ex, row, clause.probe_var, probe)) continue;
      if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 1, "rows", kOperation); !ok)
        return executor::fail(std::move(ok.error()));
      ResultRow joined = row;
      joined.bind_node(clause.container_var, container);
      joined.bind_node(clause.probe_var, probe);
      if (clause.remainder) {
        auto truth = executor::expression::evaluate_where(
            ex, executor::expression::StepWhere(**clause.remainder, prepared_remainder), joined);
        if (!truth) return executor::fail(std::move(truth.error()));
        if (*truth != true) continue;
      }
      out.rows.push_back(std::move(joined));
    }
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

void run_fused(const SpatialJoin& step, FusedStepRun& run) {
  run.output = statement::execute_spatial_join(run.ex, step, std::move(run.input),
                                               run.step.prepared_where(WhereSlot::Remainder));
}

}  // namespace tessel::graph::languages::cypher::fused
