/*
 * Replaces the graph in memory with the one read again from its own file. reload_graph copies what
 * it needs under a shared lock, refuses when unsaved changes would be lost without consent, gives
 * up the writer lease if they are to be dropped, and then loads the file and reports the new
 * counts. Each lock covers one short step and none taken here is held across load_file. The route
 * differs between writable and read-only servers in its texts alone.
 */
#include "tools/graph_reload.hpp"

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "server/args/record_spec.hpp"
#include "server/support/quoted.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp::tools {

namespace {

// A read-only server holds no unsaved changes and lists no save tools: its texts name neither.
constexpr const char* kReadOnlyReloadGraphDescription =
    "Re-read the served graph file from disk, replacing the in-memory graph â use this when the file has been "
    "rebuilt by another process and queries are returning stale results. The file is the one this server was "
    "started on. If the re-read fails, the current graph stays active and the error is returned.";

// Keeps the same field as the writable record, so a call that passes `discard_unsaved` decodes on
// either kind of server. The static is built on first use, and the returned reference stays valid
// for the life of the process.
const ferrule::args::RecordSpec& read_only_reload_graph_args() {
  static const ferrule::args::RecordSpec record{
      .type_name = "ReloadGraphArgs",
      .description = std::nullopt,
      .fields = {{"discard_unsaved", ferrule::args::FieldKind::boolean,
                  "Changes nothing on this read-only server, which never holds unsaved changes.", false}}};
  return record;
}

constexpr const char* kReloadGraphDescription =
    "Re-read the served graph file from disk, replacing the in-memory graph — use this when the file has been "
    "rebuilt by another process and queries are returning stale results. The file is the one this server was "
    "started on. With unsaved in-memory changes the reload is refused, since it would discard them: call "
    "`save_graph` first, or pass `discard_unsaved=true` to drop them and serve the file as it is on disk. If the "
    "re-read fails, the current graph stays active and the error is returned.";

const ferrule::args::RecordSpec& reload_graph_args() {
  static const ferrule::args::RecordSpec record{
      .type_name = "ReloadGraphArgs",
      .description = std::nullopt,
      .fields = {{"discard_unsaved", ferrule::args::FieldKind::boolean,
                  "Set `true` to throw away this server's unsaved in-memory changes and\nserve the file as it is on "
                  "disk. Without it, a reload that would\ndiscard unsaved changes is refused instead — call "
                  "`save_graph` first to\nkeep them, or `save_graph_as` to keep them somewhere else. There is no\n"
                  "merge: the in-memory version and the file are alternatives.",
                  false}}};
  return record;
}

}  // namespace

ferrule::core::ToolOutcome reload_graph(ServedGraphState& state, bool discard_unsaved) {
  std::optional<std::filesystem::path> source;
  bool unsaved = false;
  {
    // The path and the flag are copied out together, so both describe one graph and can be used
    // after the lock is gone.
    std::shared_lock lock(state.active_mutex());
    if (state.active()) {
      source = state.active()->root;
      unsaved = state.active()->has_unsaved_changes();
    }
  }
  // `source` is still empty when no graph is active, which leaves no file to read again.
  if (!source) return failed_outcome(std::string("reload_graph error: ") + kNoActiveGraphText);
  // Refuses before anything is changed, so the graph and its lease stay as they were. With nothing
  // unsaved, `discard_unsaved` makes no difference and the call goes straight on to the load.
  if (unsaved && !discard_unsaved) {
    return failed_outcome(
        "reload_graph refused: this server has unsaved changes that re-reading the file would discard. Call "
        "save_graph to write them to disk, or reload_graph(discard_unsaved=true) to drop them and serve the file as "
        "it is on disk.");
  }
  if (unsaved) {
    // Exclusive, because the lease and its time are changed here. The lock was dropped since the
    // first look, so the active graph and its lease are tested again before use.
    std::unique_lock lock(state.active_mutex());
    auto& active = state.active_for_write();
    if (active && active->lease) {
      active->lease->release(active->graph);
      // Cleared together with the release: save_state_phrase takes a set time to mean that the
      // lease is still held.
      active->lease_held_since.reset();
    }
  }
  if (auto reloaded = state.load_file(*source); !reloaded) {
    return failed_outcome("reload_graph error: " + reloaded.error());
  }

  std::string suffix;
  {
    // Read after the load, so the number counts the reload just made.
    std::shared_lock lock(state.active_mutex());
    if (state.active()) suffix = " Load " + std::to_string(state.active()->load_count) + " on this server.";
  }
  const std::string path = ferrule::support::display_path(*source);
  // Without counts the answer is merely shorter. With 120 nodes and 340 edges on the second load
  // it ends in "(120 nodes, 340 edges). Load 2 on this server."
  if (const auto counts = state.active_overview()) {
    return {"Reloaded " + path + " (" + std::to_string(counts->nodes) + " nodes, " + std::to_string(counts->edges) +
                " edges)." + suffix,
            false};
  }
  return {"Reloaded " + path + "." + suffix, false};
}

ferrule::core::ToolRoute reload_graph_route(std::shared_ptr<ServedGraphState> state, bool writable) {
  return ferrule::core::typed_tool_route("reload_graph", writable ? kReloadGraphDescription : kReadOnlyReloadGraphDescription,
                                         writable ? reload_graph_args() : read_only_reload_graph_args(),
                                         [state = std::move(state)](const nlohmann::json& decoded) {
                                           // An absent argument counts as false, so dropping
                                           // unsaved changes takes an explicit `true`.
                                           return reload_graph(*state, decoded.value("discard_unsaved", false));
                                         });
}

}  // namespace tessel::mcp::tools
