#include "builder/load/code_graph_loader.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "builder/load/stages.hpp"

namespace vantrel::ingest::load {

namespace {

using Clock = std::chrono::steady_clock;
using Stage = StageResult (*)(LoadContext&);

struct StageStep {
  std::string_view label;
  Stage run;
};

StageResult nothing_yet(LoadContext&) { return {}; }

// The fixed stage sequence. The routes, reference, alias, function-reference, decorator, exposure and binding
// stages keep their place (and their timing lines) while their resolvers are being written.
constexpr StageStep kStages[] = {
    {"setup+project/deps", load_setup},
    {"nodes", load_entity_nodes},
    {"type_edges build+external stubs", load_external_stubs},
    {"routes", nothing_yet},
    {"edges: submodule+contains+defines+imports+depends+hasrc", load_structure_edges},
    {"calls", load_call_edges},
    {"implements+extends+has_method", load_type_edges},
    {"uses_type", load_uses_type_edges},
    {"references", nothing_yet},
    {"alias_of+points_to", nothing_yet},
    {"references_fn", nothing_yet},
    {"decorates", nothing_yet},
    {"ffi_exposes", nothing_yet},
    {"pyo3_binds", nothing_yet},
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
  Clock::time_point start = Clock::now();
  for (const StageStep& stage : kStages) {
    if (auto done = stage.run(context); !done) return std::unexpected(std::move(done.error()));
    log_stage_timing(timing, start, stage.label);
    start = Clock::now();
  }
  return LoadedCodeGraph{std::make_shared<DirGraph>(std::move(context.graph)), context.call_stats};
}

}  // namespace vantrel::ingest::load
