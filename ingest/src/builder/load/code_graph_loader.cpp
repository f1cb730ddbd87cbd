#include "builder/load/code_graph_loader.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "builder/load/cross_reference_stages.hpp"
#include "builder/load/stages.hpp"
#include "graph/parallel/async_start.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"

namespace vantrel::ingest::load {

namespace {

using Clock = std::chrono::steady_clock;
using Stage = StageResult (*)(LoadContext&);
using TableBuild = std::vector<EdgeTable> (*)(const ParseResult&);

// A stage either runs on the context, or loads the tables that `tables` builds from the parse records alone
// (built ahead on worker threads). `then_start` starts, once the stage is done, work of a later stage that
// needs what this one left in the context.
struct StageStep {
  std::string_view label;
  Stage run;
  TableBuild tables = nullptr;
  void (*then_start)(LoadContext&) = nullptr;
};

// The fixed stage sequence. A line of a stage whose result a thread computes ahead (type edges, routes,
// structure tables, calls) measures the wait for that thread and the graph writes.
constexpr StageStep kStages[] = {
    {"setup+project/deps", load_setup, nullptr, start_structure_tables},
    {"nodes", load_entity_nodes},
    {"type_edges build+external stubs", load_external_stubs},
    {"routes", load_routes},
    {"edges: submodule+contains+defines+imports+depends+hasrc", load_structure_edges},
    // Measures the wait for the call resolution thread (its "[calls]" lines time its own steps; it also
    // folds the assembly transfers and makes the tables) and the loading of the tables.
    {"calls", load_call_edges},
    {"implements+extends+has_method", load_type_edges},
    // From here on, a line measures the loading of tables built ahead (the first also the wait for them).
    {"uses_type", nullptr, uses_type_tables},
    {"references", nullptr, reference_tables},
    {"alias_of+points_to", nullptr, alias_tables},
    {"references_fn", nullptr, function_reference_tables},
    {"decorates", nullptr, decorates_tables},
    {"ffi_exposes", nullptr, exposes_tables},
    {"pyo3_binds", nullptr, binds_tables},
    {"procedures", load_procedures},
};

// The tables of every step that has a table build, in step order, built in parallel on worker threads (a
// fault of one is raised again on the caller's thread).
std::vector<std::vector<EdgeTable>> build_stage_tables(const ParseResult& parse) {
  std::vector<TableBuild> builds;
  for (const StageStep& stage : kStages) {
    if (stage.tables != nullptr) builds.push_back(stage.tables);
  }
  std::vector<std::vector<EdgeTable>> tables(builds.size());
  tessel::graph::parallel::for_each_index_parallel(builds.size(), tessel::graph::parallel::available_parallelism(),
                                                  [&](std::size_t i) { tables[i] = builds[i](parse); });
  return tables;
}

}  // namespace

void log_stage_timing(bool enabled, Clock::time_point start, std::string_view label) {
  if (!enabled) return;
  const Clock::time_point now = Clock::now();
  const double seconds = now < start ? 0.0 : std::chrono::duration<double>(now - start).count();
  std::fprintf(stderr, "[timing]   %.*s: %.3fs\n", static_cast<int>(label.size()), label.data(), seconds);
}

std::expected<LoadedCodeGraph, std::string> load_code_graph(const ParseResult& parse, const ProjectManifest* manifest,
                                                            const js_workspace::JsWorkspace& workspace,
                                                            const rust_workspace::RustWorkspace* crates) {
  const bool timing = std::getenv("TESSEL_CODE_TREE_VERBOSE") != nullptr;
  LoadContext context(parse, manifest, workspace);
  context.crates = crates;
  // Call resolution, the type relations, the routes and the tables of the stages that read only the parse
  // records need nothing the earlier stages write, so they are computed beside those stages (the structure
  // tables from the end of setup on); the graph writes stay on this thread, in the fixed order. A future
  // raises a fault of its thread again on this thread, when its stage joins it; the work of a thread the system
  // refused runs there too.
  context.call_tables = tessel::graph::parallel::async_or_deferred([&parse, &workspace, crates] {
    return resolved_call_tables(parse, workspace, crates);
  });
  context.type_edge_resolution =
      tessel::graph::parallel::async_or_deferred([&parse, crates] { return resolve_type_edges(parse, crates); });
  context.route_tables = tessel::graph::parallel::async_or_deferred([&parse] { return route_tables(parse); });
  std::future<std::vector<std::vector<EdgeTable>>> ahead =
      tessel::graph::parallel::async_or_deferred([&parse] { return build_stage_tables(parse); });
  std::vector<std::vector<EdgeTable>> built;
  std::size_t next_built = 0;
  Clock::time_point start = Clock::now();
  for (const StageStep& stage : kStages) {
    if (stage.tables != nullptr) {
      if (ahead.valid()) built = ahead.get();
      if (auto done = load_edge_tables(context, std::move(built[next_built++])); !done) {
        return std::unexpected(std::move(done.error()));
      }
    } else if (auto done = stage.run(context); !done) {
      return std::unexpected(std::move(done.error()));
    }
    if (stage.then_start != nullptr) stage.then_start(context);
    log_stage_timing(timing, start, stage.label);
    start = Clock::now();
  }
  return LoadedCodeGraph{std::move(context.shared_graph), context.call_stats};
}

}  // namespace vantrel::ingest::load
