/*
 * Runs the graph algorithms behind CALL and turns their answers into rows. algorithm_row_stream
 * maps the name or alias to an algorithm, checks the options and hands over to one of two runners:
 * one for algorithms that take a set of nodes as scope, one for those that take type names. The
 * algorithm finishes before the stream is returned; the stream then holds the answer and fills
 * rows from it on demand. call_algorithm_procedure is the same path with all rows made at once.
 * Errors from options, guard or algorithm come back in place of a stream.
 */
#include "graph/languages/cypher/procedures/algorithm_procedures.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "graph/algorithms/clustering_coefficient.hpp"
#include "graph/algorithms/connected_components.hpp"
#include "graph/algorithms/core_numbers.hpp"
#include "graph/algorithms/degree_centrality.hpp"
#include "graph/algorithms/eccentricity.hpp"
#include "graph/algorithms/label_propagation.hpp"
#include "graph/algorithms/leiden.hpp"
#include "graph/algorithms/louvain.hpp"
#include "graph/algorithms/pagerank.hpp"
#include "graph/algorithms/path_centrality.hpp"
#include "graph/algorithms/ready_set.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/procedures/algorithm_options.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using datatypes::ValueKind;
using executor::ResultRow;
using storage::NodeIndex;

namespace {

// One value per algorithm, with aliases already folded together. algorithm_row_stream decides
// which runner each value belongs to, and each runner handles just its own share.
enum class Algorithm : std::uint8_t {
  PageRank,
  Degree,
  Betweenness,
  Closeness,
  LabelPropagation,
  Louvain,
  Leiden,
  Components,
  Coreness,
  ClusteringCoefficient,
  Triangles,
  Eccentricity,
  Diameter,
  ReadySet,
};

// Ties one accepted spelling to its algorithm; several routes may share one.
struct AlgorithmRoute {
  std::string_view name;
  Algorithm algorithm;
};

// Holds the same names as the key table in algorithm_options.cpp, and the two must stay in step: a
// name routed here but missing there would run with its options unchecked and its alternative
// spellings not copied.
constexpr std::array<AlgorithmRoute, 24> kAlgorithmRoutes{{
    {"pagerank", Algorithm::PageRank},
    {"degree", Algorithm::Degree},
    {"degree_centrality", Algorithm::Degree},
    {"betweenness", Algorithm::Betweenness},
    {"betweenness_centrality", Algorithm::Betweenness},
    {"closeness", Algorithm::Closeness},
    {"closeness_centrality", Algorithm::Closeness},
    {"label_propagation", Algorithm::LabelPropagation},
    {"louvain", Algorithm::Louvain},
    {"louvain_communities", Algorithm::Louvain},
    {"leiden", Algorithm::Leiden},
    {"leiden_communities", Algorithm::Leiden},
    {"connected_components", Algorithm::Components},
    {"weakly_connected_components", Algorithm::Components},
    {"k_core", Algorithm::Coreness},
    {"coreness", Algorithm::Coreness},
    {"clustering_coefficient", Algorithm::ClusteringCoefficient},
    {"local_clustering_coefficient", Algorithm::ClusteringCoefficient},
    {"triangle_count", Algorithm::Triangles},
    {"transitivity", Algorithm::Triangles},
    {"eccentricity", Algorithm::Eccentricity},
    {"diameter", Algorithm::Diameter},
    {"ready_set", Algorithm::ReadySet},
    {"dependency_frontier", Algorithm::ReadySet},
}};

// The number of passes asked for when the call gives no `max_iterations`; unlike the PageRank
// defaults, it does not come from an options struct.
constexpr std::uint64_t kDefaultLabelPropagationPasses = 100;

// An exact comparison, so the name has to be in lower case. The pointer refers to the constant
// table and stays valid.
const AlgorithmRoute* algorithm_route_of(std::string_view name) {
  for (const AlgorithmRoute& route : kAlgorithmRoutes)
    if (route.name == name) return &route;
  return nullptr;
}

// Goes through all the items instead of stopping at the first: a node yielded twice under
// different output names is bound under both, and one not yielded is not bound.
void bind_node_column(ResultRow& row, const std::vector<YieldItem>& items, NodeIndex node) {
  for (const YieldItem& item : items)
    if (item.name == "node") row.bind_node(output_name(item), node);
}

using RowStream = executor::Outcome<ProcedureRowStream>;

// One row per entry, in order: `bind(row, entry)` fills it. The entries are the algorithm's answer, moved in
// and kept until the last row is made.
template <typename Entry, typename Bind>
ProcedureRowStream entry_stream(std::vector<Entry> entries, Bind bind) {
  // Shared and constant, so copies of the filling function use one answer and a row can be made
  // again from an unchanged entry.
  auto held = std::make_shared<const std::vector<Entry>>(std::move(entries));
  // Counts the reserved capacity rather than the used size, since that is the memory held. Memory
  // that an entry itself points to is not included.
  const std::uint64_t bytes = held->capacity() * sizeof(Entry);
  // `from` is the index of the first row wanted and `out` sets how many: from = 3 with two rows
  // reads entries 3 and 4. The range must lie within the entries, as it is not checked here.
  return ProcedureRowStream(held->size(), bytes, [held, bind](std::size_t from, std::span<ResultRow> out) {
    for (std::size_t k = 0; k < out.size(); ++k) bind(out[k], (*held)[from + k]);
  });
}

// One row per (node, value) pair in order, the value under `column`.
template <typename Number, typename ToValue>
ProcedureRowStream pair_stream(const std::vector<YieldItem>& items,
                               std::vector<std::pair<NodeIndex, Number>> pairs, std::string_view column,
                               ToValue to_value) {
  // `items` is copied because the stream outlives this call, but `column` stays a view, so callers
  // must pass text that lives as long as the stream, such as a literal.
  return entry_stream(std::move(pairs), [items, column, to_value](ResultRow& row, const auto& pair) {
    bind_node_column(row, items, pair.first);
    bind_yielded(row, items, column, to_value(pair.second));
  });
}

// Cypher integers are signed, so the count has to fit an Int64.
Value as_int(std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); }

// Shared by the algorithms that give one score per node; a failed computation passes its error on
// and makes no stream.
RowStream centrality_rows(const std::vector<YieldItem>& items,
                          algorithms::AlgorithmResult<std::vector<algorithms::ScoredNode>> scores) {
  if (!scores) return executor::fail(std::move(scores.error()));
  return entry_stream(std::move(*scores), [items](ResultRow& row, const algorithms::ScoredNode& scored) {
    bind_node_column(row, items, scored.node);
    bind_yielded(row, items, "score", Value::float64(scored.score));
  });
}

// The components' nodes in order, each row numbered by its component; a row's component is found from the
// first node number of every component, so no list of (node, component) pairs is made.
ProcedureRowStream component_rows(const std::vector<YieldItem>& items, std::vector<algorithms::Component> components) {
  // Kept together behind one shared pointer, so the starts always belong to the components they
  // were computed from.
  struct Held {
    std::vector<algorithms::Component> components;
    std::vector<std::size_t> starts;  // the row of each component's first node
  };
  auto held = std::make_shared<Held>();
  held->starts.reserve(components.size());
  std::size_t rows = 0;
  // Read before the components are moved away below, while the capacity still describes the memory
  // that will be held.
  std::uint64_t bytes = components.capacity() * sizeof(algorithms::Component);
  for (const algorithms::Component& component : components) {
    // Stores the running total before adding the component: sizes 3 and 2 give starts 0 and 3 and
    // a total of 5 rows.
    held->starts.push_back(rows);
    rows += component.size();
    bytes += component.capacity() * sizeof(NodeIndex);
  }
  bytes += held->starts.capacity() * sizeof(std::size_t);
  // Moved only after the loop, which still reads the components.
  held->components = std::move(components);
  return ProcedureRowStream(rows, bytes, [held, items](std::size_t from, std::span<ResultRow> out) {
    // Finds the last component that starts at or before `from`. With starts 0 and 3, from = 2
    // gives component 0 and from = 3 gives component 1. Where an empty component shares its start
    // with the next one, the later is chosen. `from` has to be an existing row, because without
    // components there would be no start to step back to.
    std::size_t number =
        static_cast<std::size_t>(std::upper_bound(held->starts.begin(), held->starts.end(), from) - held->starts.begin()) - 1;
    // The position inside that component: row 4 with start 3 is its second node, at = 1.
    std::size_t at = from - held->starts[number];
    for (ResultRow& row : out) {
      // Tested before a node is read, not after, so filling the last row does not step past the
      // last component. A loop rather than a single test, so empty components are passed over too.
      while (at == held->components[number].size()) {
        ++number;
        at = 0;
      }
      bind_node_column(row, items, held->components[number][at++]);
      // Component numbers count from 0 in the order the algorithm returned them.
      bind_yielded(row, items, "component", as_int(number));
    }
  });
}

// With `level` among the YIELD items, the rows of every level, the finest first, each with its level number;
// otherwise the rows of the final level only.
RowStream community_rows(const std::vector<YieldItem>& items,
                         algorithms::AlgorithmResult<algorithms::CommunityResult> result) {
  if (!result) return executor::fail(std::move(result.error()));
  // Holds its own copy of `items`, so it can be copied into either stream below and outlive this
  // call.
  const auto bind_assignment = [items](ResultRow& row, const algorithms::CommunityAssignment& assignment) {
    bind_node_column(row, items, assignment.node);
    bind_yielded(row, items, "community", as_int(assignment.community));
  };
  // Without `level` the final assignment is moved straight into the stream; the levels are then
  // dropped with the result.
  if (!yields(items, "level")) return entry_stream(std::move(result->communities), bind_assignment);
  // Each entry carries its level number, because a row is filled from its entry alone. Two levels
  // of four nodes give eight entries, so a node appears once for every level that lists it.
  std::vector<std::pair<algorithms::CommunityAssignment, std::size_t>> leveled;
  std::size_t total = 0;
  // Summed first so that the list is allocated once.
  for (const auto& level : result->levels) total += level.size();
  leveled.reserve(total);
  for (std::size_t level = 0; level < result->levels.size(); ++level)
    for (const algorithms::CommunityAssignment& assignment : result->levels[level]) leveled.emplace_back(assignment, level);
  return entry_stream(std::move(leveled), [items, bind_assignment](ResultRow& row, const auto& entry) {
    bind_assignment(row, entry.first);
    bind_yielded(row, items, "level", as_int(entry.second));
  });
}

// A procedure that answers one row whatever the graph.
ProcedureRowStream single_row(ResultRow row) {
  std::vector<ResultRow> rows;
  rows.push_back(std::move(row));
  // The held row is constant and is copied out, which replaces whatever `out` contained.
  return entry_stream(std::move(rows), [](ResultRow& out, const ResultRow& made) { out = made; });
}

// Only a String names the weight property.
algorithms::CommunityOptions community_options(const ProcedureArgs& args) {
  algorithms::CommunityOptions options;
  // The value already in the options serves as the default, so it is defined in one place. The
  // same pattern is used for PageRank.
  options.resolution = executor::procedure_param_f64(args, "resolution", options.resolution);
  if (const Value* value = argument(args, "weight_property"); value != nullptr && value->is(ValueKind::String))
    options.weight_property = value->as_string();
  return options;
}

// Only a Boolean counts; anything else leaves normalisation on.
bool normalized_option(const ProcedureArgs& args) {
  const Value* value = argument(args, "normalized");
  // Only the Boolean false turns normalisation off: 0 or the text 'false' leaves it on.
  return value == nullptr || !value->is(ValueKind::Boolean) || value->as_boolean();
}

// Only an Int64 counts; a negative one reads as 0, which the sampling refuses.
std::optional<std::uint64_t> sample_size_option(const ProcedureArgs& args) {
  const Value* value = argument(args, "sample_size");
  // A Float64 such as 100.0 counts as no sample size, and the run then uses every source node.
  if (value == nullptr || !value->is(ValueKind::Int64)) return std::nullopt;
  // The sign is tested before the cast: -5 cast directly would become a huge unsigned sample size
  // instead of 0.
  return value->as_int64() < 0 ? 0 : static_cast<std::uint64_t>(value->as_int64());
}

algorithms::PathCentralityOptions path_options(const ProcedureArgs& args) {
  // Filled by position, so the order must follow the fields of PathCentralityOptions.
  return {normalized_option(args), sample_size_option(args)};
}

// Betweenness and closeness walk from every source node unless a sample is asked for: their timeout says so.
template <typename Scores>
algorithms::AlgorithmResult<Scores> with_sampling_hint(algorithms::AlgorithmResult<Scores> scores,
                                                       const algorithms::PathCentralityOptions& options) {
  // A timeout is recognised by its exact text, so the comparison must come before anything is
  // appended. Results, other errors and runs that already sample pass through unchanged.
  if (scores || options.sample_size || scores.error() != algorithms::kProcedureTimeoutText) return scores;
  scores.error() += " Or pass {sample_size: N} to estimate the scores from N source nodes.";
  return scores;
}

// The procedures over the node scope: centrality and label propagation.
RowStream run_on_node_scope(const executor::CypherExecutor& ex, std::string_view name, Algorithm algorithm,
                            const std::vector<YieldItem>& items, const ProcedureArgs& args) {
  // The scope comes before the guard because the guard asks whether there is one. With neither
  // `node_type` nor `where`, this visits no nodes, so a refused call stays cheap.
  auto node_scope = algorithm_node_scope(ex, args);
  if (!node_scope) return executor::fail(std::move(node_scope.error()));
  // A scope that selected no nodes still counts as given. This must be read before the scope is
  // moved into `scope` below.
  if (auto ok = check_whole_graph_guard(ex, name, node_scope->has_value()); !ok)
    return executor::fail(std::move(ok.error()));
  // Also filled by position: node set, relationship types, limits, then the query's pool.
  algorithms::AlgorithmScope scope{std::move(*node_scope), executor::procedure_param_connection_types(args),
                                   run_limits_of(ex), ex.query_pool};
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  switch (algorithm) {
    case Algorithm::PageRank: {
      // Starts from the algorithm's own defaults and replaces just the values that the call gives.
      algorithms::PageRankOptions options;
      options.damping = executor::procedure_param_f64(args, "damping_factor", options.damping);
      options.max_iterations = executor::procedure_param_u64(args, "max_iterations", options.max_iterations);
      options.tolerance = executor::procedure_param_f64(args, "tolerance", options.tolerance);
      return centrality_rows(items, algorithms::compute_pagerank(backend, scope, options));
    }
    case Algorithm::Degree:
      return centrality_rows(items, algorithms::compute_degree_centrality(backend, scope, normalized_option(args)));
    case Algorithm::Betweenness: {
      // Kept in a variable because the options are needed twice: for the run and to decide whether
      // the sampling hint applies.
      const algorithms::PathCentralityOptions options = path_options(args);
      return centrality_rows(items,
                             with_sampling_hint(algorithms::compute_betweenness(backend, scope, options), options));
    }
    case Algorithm::Closeness: {
      const algorithms::PathCentralityOptions options = path_options(args);
      return centrality_rows(items, with_sampling_hint(algorithms::compute_closeness(backend, scope, options), options));
    }
    case Algorithm::LabelPropagation: {
      // Does not go through community_rows: the answer is one flat list of assignments, without
      // levels.
      auto assignments = algorithms::label_propagation_communities(
          backend, scope, executor::procedure_param_u64(args, "max_iterations", kDefaultLabelPropagationPasses));
      if (!assignments) return executor::fail(std::move(assignments.error()));
      return entry_stream(std::move(*assignments), [items](ResultRow& row, const algorithms::CommunityAssignment& a) {
        bind_node_column(row, items, a.node);
        bind_yielded(row, items, "community", as_int(a.community));
      });
    }
    case Algorithm::Louvain:
      return community_rows(items, algorithms::louvain_communities(backend, scope, community_options(args)));
    case Algorithm::Leiden:
      return community_rows(items, algorithms::leiden_communities(backend, scope, community_options(args)));
    // Reached only if the routing in algorithm_row_stream sends an algorithm here that has no case
    // above.
    default:
      return executor::fail("internal error: " + std::string(name) + " is not a node-scope procedure");
  }
}

// The algorithms that take type names instead of a ready node set. Each gets the whole graph
// object and narrows it by the scope; how the rows are made depends on the answer: one per node,
// or a single one for figures about the graph.
RowStream run_structural(const executor::CypherExecutor& ex, std::string_view name, Algorithm algorithm,
                         const std::vector<YieldItem>& items, const ProcedureArgs& args) {
  const algorithms::StructuralScope scope = structural_scope_of(ex, args);
  const dir_graph::DirGraph& graph = *ex.graph;
  switch (algorithm) {
    case Algorithm::Components: {
      // Only whether a node scope is given decides the whole-graph guard (`where` is not among these keys, so
      // `node_type` alone makes one); the components run on the structural scope.
      const bool scoped = procedure_param_string_list(args, "node_type").has_value();
      // The only case in this switch that asks for the guard. It runs before the computation, so a
      // refusal costs no more than a node count.
      if (auto ok = check_whole_graph_guard(ex, name, scoped); !ok) return executor::fail(std::move(ok.error()));
      auto components = algorithms::compute_connected_components(graph, scope);
      if (!components) return executor::fail(std::move(components.error()));
      return component_rows(items, std::move(*components));
    }
    case Algorithm::Coreness: {
      auto coreness = algorithms::compute_coreness(graph, scope);
      if (!coreness) return executor::fail(std::move(coreness.error()));
      return pair_stream(items, std::move(*coreness), "coreness", as_int);
    }
    case Algorithm::ClusteringCoefficient: {
      auto coefficients = algorithms::local_clustering_coefficients(graph, scope);
      if (!coefficients) return executor::fail(std::move(coefficients.error()));
      // The coefficients are fractions, so they need a floating-point value where the other pairs
      // here use as_int.
      return pair_stream(items, std::move(*coefficients), "coefficient", [](double c) { return Value::float64(c); });
    }
    case Algorithm::Triangles: {
      auto count = algorithms::count_triangles(graph, scope);
      if (!count) return executor::fail(std::move(count.error()));
      // Both figures come from one count and share one row, which is made even if the scope holds
      // no triangle.
      ResultRow row;
      bind_yielded(row, items, "triangles", as_int(count->triangles));
      bind_yielded(row, items, "transitivity", Value::float64(count->transitivity));
      return single_row(std::move(row));
    }
    case Algorithm::Eccentricity: {
      auto eccentricities = algorithms::all_pairs_eccentricity(graph, scope);
      if (!eccentricities) return executor::fail(std::move(eccentricities.error()));
      return pair_stream(items, std::move(*eccentricities), "eccentricity", as_int);
    }
    case Algorithm::Diameter: {
      auto diameter = algorithms::graph_diameter(graph, scope);
      if (!diameter) return executor::fail(std::move(diameter.error()));
      ResultRow row;
      bind_yielded(row, items, "diameter", Value::int64(*diameter));
      return single_row(std::move(row));
    }
    case Algorithm::ReadySet: {
      // Evaluated before the frontier, so a missing or malformed `done` fails without the
      // dependencies being looked at.
      auto done = ready_set_done_nodes(ex, args);
      if (!done) return executor::fail(std::move(done.error()));
      auto ready = algorithms::ready_set_frontier(graph, scope, *done);
      if (!ready) return executor::fail(std::move(ready.error()));
      return pair_stream(items, std::move(*ready), "dependency_count", as_int);
    }
    // Guards against a route without a case here, including one for an algorithm newly added to
    // the enum.
    default:
      return executor::fail("internal error: " + std::string(name) + " is not a structural procedure");
  }
}

}  // namespace

// True for aliases as well as for the main names.
bool is_algorithm_procedure(std::string_view name) { return algorithm_route_of(name) != nullptr; }

ProcedureRows call_algorithm_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                       const std::vector<YieldItem>& items, ProcedureArgs args) {
  // Takes the stream path and then drains it, so both entry points check options and report errors
  // in the same way.
  auto stream = algorithm_row_stream(ex, name, items, std::move(args));
  if (!stream) return executor::fail(std::move(stream.error()));
  return stream->rest(ex);
}

// `args` is taken by value because the scope resolution adds keys to it. For "coreness" the route
// gives Algorithm::Coreness, the options are checked, run_structural computes the numbers, and
// pair_stream makes a row per node with the number under "coreness".
executor::Outcome<ProcedureRowStream> algorithm_row_stream(const executor::CypherExecutor& ex, std::string_view name,
                                                           const std::vector<YieldItem>& items, ProcedureArgs args) {
  const AlgorithmRoute* route = algorithm_route_of(name);
  if (route == nullptr)
    return executor::fail("internal error: '" + std::string(name) + "' is not an algorithm procedure");
  // Must precede both runners, which read the options by the spellings filled in here. `name` is
  // passed on as called, so messages show the alias the statement used.
  if (auto ok = resolve_algorithm_scope(ex, name, args); !ok) return executor::fail(std::move(ok.error()));
  switch (route->algorithm) {
    case Algorithm::PageRank:
    case Algorithm::Degree:
    case Algorithm::Betweenness:
    case Algorithm::Closeness:
    case Algorithm::LabelPropagation:
    case Algorithm::Louvain:
    case Algorithm::Leiden:
      return run_on_node_scope(ex, name, route->algorithm, items, args);
    // Every algorithm not listed above goes to the structural runner, whose own default refuses
    // one it does not know.
    default:
      return run_structural(ex, name, route->algorithm, items, args);
  }
}

}  // namespace tessel::graph::languages::cypher::procedures
