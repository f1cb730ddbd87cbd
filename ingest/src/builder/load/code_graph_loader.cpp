#include "builder/load/code_graph_loader.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "builder/load/cross_reference_stages.hpp"
#include "builder/load/stages.hpp"

namespace vantrel::ingest::load {

namespace {

using Clock = std::chrono::steady_clock;
using Stage = StageResult (*)(LoadContext&);

struct StageStep {
  std::string_view label;
  Stage run;
};

// The fixed stage sequence.
constexpr StageStep kStages[] = {
    {"setup+project/deps", load_setup},
    {"nodes", load_entity_nodes},
    {"type_edges build+external stubs", load_external_stubs},
    {"routes", load_routes},
    {"edges: submodule+contains+defines+imports+depends+hasrc", load_structure_edges},
    // Measures the wait for the call resolution thread (its "[calls]" lines time its own steps), the
    // assembly transfers and the loading of the CALLS rows.
    {"calls", load_call_edges},
    {"implements+extends+has_method", load_type_edges},
    {"uses_type", load_uses_type_edges},
    {"references", load_reference_edges},
    {"alias_of+points_to", load_alias_edges},
    {"references_fn", load_function_reference_edges},
    {"decorates", load_decorates_edges},
    {"ffi_exposes", load_exposes_edges},
    {"pyo3_binds", load_binds_edges},
    {"procedures", load_procedures},
};

}  // namespace

void log_stage_timing(bool enabled, Clock::time_point start, std::string_view label) {
  if (!enabled) return;
  const Clock::time_point now = Clock::now();
  const double seconds = now < start ? 0.0 : std::chrono::duration<double>(now - start).count();
  std::fprintf(stderr, "[timing]   %.*s: %.3fs\n", static_cast<int>(label.size()), label.data(), seconds);
}

std::expected<LoadedCodeGraph, std::string> load_code_graph(const ParseResult& parse, const ProjectManifest* manifest,
                                                            const js_workspace::JsWorkspace& workspace) {
  const bool timing = std::getenv("TESSEL_CODE_TREE_VERBOSE") != nullptr;
  LoadContext context(parse, manifest, workspace);
  // Call resolution needs nothing the earlier stages write, so it runs beside them on a thread of its own.
  context.call_resolution =
      std::async(std::launch::async, [&parse, &workspace] { return resolve_calls(parse, workspace); });
  Clock::time_point start = Clock::now();
  for (const StageStep& stage : kStages) {
    if (auto done = stage.run(context); !done) return std::unexpected(std::move(done.error()));
    log_stage_timing(timing, start, stage.label);
    start = Clock::now();
  }
  return LoadedCodeGraph{std::make_shared<DirGraph>(std::move(context.graph)), context.call_stats};
}

}  // namespace vantrel::ingest::load
