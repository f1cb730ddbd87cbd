/*
 * Builds a graph from the vault root, makes it the active one and answers with the text of the
 * build report. The report does not come back in the build's result: the build hook leaves it in
 * the shared slot, where it is read after activation. The route's handler keeps shared handles to
 * the state and the slot, and its own root, for as long as it lives.
 */
#include "tools/vault_rebuild.hpp"

#include "server/args/record_spec.hpp"

namespace tessel::mcp::tools {
namespace {

constexpr const char* kRebuildGraphDescription =
    "Rebuild the served graph from the vault's notes now and return the build report: the counts of what was "
    "built, then every error and warning (a note that could not be read, a broken link, an id two notes share). "
    "The server also rebuilds on its own before the next tool call after a note changes; call this to see the "
    "report. If the build fails, the current graph stays active and the error is returned.";

const ferrule::args::RecordSpec& rebuild_graph_args() {
  static const ferrule::args::RecordSpec record{
      .type_name = "RebuildGraphArgs",
      .description = "`rebuild_graph` takes no arguments \xE2\x80\x94 the root, the dialect and the\n`.tessel/vault.yaml` "
                     "are all boot facts, and the whole point of the tool is\nthat an agent cannot aim it somewhere else.",
      .fields = {}};
  return record;
}

}  // namespace

ferrule::core::ToolOutcome rebuild_graph(ServedGraphState& state, const std::filesystem::path& root,
                                         VaultReportSlot& reports) {
  auto built = state.build_workspace_graph(root, std::nullopt, std::nullopt);
  // Returning before activation is what keeps the current graph served after a failed build.
  if (!built) return {"rebuild_graph error: " + built.error(), true};
  state.activate_workspace_graph(std::move(*built));
  // The build hook replaces the report under this same mutex, so the text must be made while the
  // lock is held. The slot is empty when the build was answered from the cached graph.
  std::lock_guard lock(reports.mutex);
  if (!reports.report) return {"Rebuilt the vault graph.", false};
  return {vantrel::ingest::vault::vault_build_report_text(*reports.report), false};
}

ferrule::core::ToolRoute rebuild_graph_route(std::shared_ptr<ServedGraphState> state, std::filesystem::path root,
                                             std::shared_ptr<VaultReportSlot> reports) {
  return ferrule::core::typed_tool_route(
      "rebuild_graph", kRebuildGraphDescription, rebuild_graph_args(),
      [state = std::move(state), root = std::move(root), reports = std::move(reports)](const nlohmann::json&) {
        // The call's JSON goes unread: the root was fixed when the route was made.
        return rebuild_graph(*state, root, *reports);
      });
}

}  // namespace tessel::mcp::tools
