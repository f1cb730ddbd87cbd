/*
 * Saves, rebinds, loads and creates the server's active graph on behalf of four tools. The two
 * saves refresh the state, take active_mutex exclusively and write through the graph's lease; the
 * other two replace the graph through reload_from_file after checking for unsaved changes. Paths
 * given by the caller pass GraphPathPolicy::confine before they are used, while save_graph writes
 * to the root already bound to the graph, which save_graph_as changes. Refusals come back as
 * failed outcomes with an explaining text.
 */
#include "tools/graph_lifecycle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <shared_mutex>

#include "graph/engine/storage_modes.hpp"
#include "server/args/record_spec.hpp"
#include "server/support/quoted.hpp"
#include "tools/lease_texts.hpp"
#include "tools/tool_result.hpp"

namespace tessel::mcp::tools {

namespace {

using ferrule::core::ToolOutcome;

ToolOutcome done(std::string text) { return {std::move(text), false}; }

// Starts with a space so that it can follow a path directly, as in `Saved g.tsl (12 nodes, 30
// edges).`; empty when there are no counts.
std::string counts_text(const std::optional<ServedGraphState::Counts>& counts) {
  if (!counts) return "";
  return " (" + std::to_string(counts->nodes) + " nodes, " + std::to_string(counts->edges) + " edges)";
}

std::string replace_refusal(const char* tool) {
  return std::string(tool) +
         " refused: this server has unsaved changes that replacing the active graph would discard. Call save_graph "
         "to write them to disk, or reload_graph(discard_unsaved=true) to drop them first.";
}

bool has_unsaved_changes(ServedGraphState& state) {
  // A shared lock is enough for reading. It is released on return, so load_graph and create_graph
  // do not hold it when they call reload_from_file. Without an active graph the answer is false:
  // there is nothing to lose.
  std::shared_lock lock(state.active_mutex());
  return state.active() && state.active()->has_unsaved_changes();
}

const ferrule::args::RecordSpec& save_graph_args() {
  // Built on the first call and then reused; the returned reference stays valid until the program
  // exits.
  static const ferrule::args::RecordSpec record{
      .type_name = "SaveGraphArgs",
      .description = std::nullopt,
      .fields = {{"force", ferrule::args::FieldKind::boolean,
                  "Rewrite the file even when this server has nothing unsaved — e.g. to\nre-encode it with the "
                  "running library version. Without it a save with\nnothing to write returns \"Nothing to save\" and "
                  "leaves the file alone,\nso peers serving the same graph are not made to re-read it.",
                  false}}};
  return record;
}

const ferrule::args::RecordSpec& save_graph_as_args() {
  static const ferrule::args::RecordSpec record{
      .type_name = "SaveGraphAsArgs",
      .description = std::nullopt,
      .fields = {{"path", ferrule::args::FieldKind::text,
                  "Path to save the active graph to; also becomes the new `save_graph`\ntarget.", std::nullopt}}};
  return record;
}

const ferrule::args::RecordSpec& load_graph_args() {
  static const ferrule::args::RecordSpec record{
      .type_name = "LoadGraphArgs",
      .description = std::nullopt,
      .fields = {{"path", ferrule::args::FieldKind::text,
                  // The load is refused, never a silent discard, while the current graph holds unsaved changes.
                  "Path to a `.tsl` file (or disk-graph directory) to load as the new\nactive graph, replacing the "
                  "current one. Refused while the current graph has\nunsaved changes: call `save_graph` first to keep "
                  "them, or\n`reload_graph(discard_unsaved=true)` to drop them.",
                  std::nullopt}}};
  return record;
}

const ferrule::args::RecordSpec& create_graph_args() {
  static const ferrule::args::RecordSpec record{
      .type_name = "CreateGraphArgs",
      .description = std::nullopt,
      .fields = {{"path", ferrule::args::FieldKind::text,
                  "Path the new empty graph is bound to (its `save_graph` target).", std::nullopt},
                 {"storage", ferrule::args::FieldKind::optional_text,
                  "Storage mode: `memory` (default), `mapped`, or `disk`.", std::nullopt}}};
  return record;
}

// Whether a plain file stands at `path` whose first bytes are not a saved graph's, or a directory that holds
// no disk graph (no CURRENT pointer). The path was confined already, so it is no link; O_NOFOLLOW keeps a link
// swapped in since then from being followed.
bool holds_something_else(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // A missing path is free for a new graph. Any other failure, such as ELOOP for a link or EACCES,
  // counts as something else, so the save is refused.
  if (fd < 0) return errno != ENOENT;
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    struct stat current{};
    // Looks CURRENT up through the open descriptor, so the directory examined is the one opened
    // above even if the path is swapped meanwhile. An empty directory has no CURRENT and counts as
    // something else.
    const bool no_graph = ::fstatat(fd, "CURRENT", &current, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    ::close(fd);
    return no_graph;
  }
  std::array<std::uint8_t, 4> head{};
  const bool regular = S_ISREG(info.st_mode);
  // A file shorter than four bytes gives a short read and is not taken for a graph: an empty file
  // reads 0 of 4 and is refused as a target.
  const bool graph = regular && ::read(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                     graph::engine::starts_like_graph_file(head);
  ::close(fd);
  return regular && !graph;
}

// A save done that could not do everything after it says so, with the way to finish it.
std::string save_warning_text(const std::optional<std::string>& warning) {
  if (!warning) return "";
  return " Warning: " + *warning + ". Call save_graph(force=true) to write it again now.";
}

std::optional<std::string> optional_text(const nlohmann::json& decoded, const char* name) {
  // Absent and null both mean not given. get throws on a value that is not a string, so the type
  // has to be settled before this call.
  if (!decoded.contains(name) || decoded[name].is_null()) return std::nullopt;
  return decoded[name].get<std::string>();
}

}  // namespace

ToolOutcome save_graph(ServedGraphState& state, bool force) {
  // Comes before the lock. From the lock on, the unsaved check, the write and the counts all see
  // the same graph.
  state.refresh_before_call();
  std::unique_lock lock(state.active_mutex());
  auto& active = state.active_for_write();
  if (!active) return failed_outcome(kNoActiveGraphText);
  if (!active->root) return failed_outcome("save_graph requires --graph mode (no source path bound).");
  const std::string path = ferrule::support::display_path(*active->root);
  // A graph without a lease is served read-only. save_graph_as gives it one, after which
  // save_graph gets past this check.
  if (!active->lease) {
    return failed_outcome("save_graph refused: this server serves " + path +
                  " read-only and never writes it back. Use save_graph_as to write the active graph somewhere else.");
  }
  // Taken before the save, because the refusal text needs the state as it stood when the save was
  // asked for.
  const bool unsaved = active->has_unsaved_changes();
  // A clean graph stops here unless force is set; an unsaved one goes on either way.
  if (!unsaved && !force) {
    return done("Nothing to save: " + path +
                " is clean and carries no unpersisted configuration, so the file was not touched. Pass force=true to "
                "rewrite it anyway.");
  }
  auto saved = active->lease->save(active->graph);
  if (!saved) return failed_outcome(save_refusal_text("save_graph", saved.error(), unsaved));
  // Cleared only after a successful save; a refused one returns above and leaves it as it is.
  active->lease_held_since.reset();
  // A successful save may still carry a warning, which is why the value inside the expected is
  // itself optional.
  return done("Saved " + path + counts_text(state.counts_of(*active)) + "." + save_warning_text(*saved));
}

ToolOutcome save_graph_as(ServedGraphState& state, const GraphPathPolicy& paths, const std::string& target) {
  // The confined path is the one used for file access from here on; the caller's own spelling
  // appears only in the replies.
  auto confined = paths.confine("save_graph_as", target);
  if (!confined) return failed_outcome(std::move(confined.error()));
  // The roots hold sources too: a save may replace a graph, never a file of another kind.
  if (holds_something_else(*confined)) {
    return failed_outcome("save_graph_as refused: " + target +
                  " exists and is not a saved graph; choose a new path or the path of a graph to replace");
  }
  state.refresh_before_call();
  std::unique_lock lock(state.active_mutex());
  auto& active = state.active_for_write();
  if (!active) return failed_outcome(kNoActiveGraphText);
  // Compares the text of the paths only: `/g/x/../a.tsl` and `/g/a.tsl` count as the same. A graph
  // with no root yet always differs.
  const bool differs = !active->root || active->root->lexically_normal() != confined->lexically_normal();
  const bool unsaved = active->has_unsaved_changes();
  // A disk-mode graph is its directory: it publishes generations there, and the lease stays bound to it.
  if (differs && graph::engine::graph_directory_is_store(*active->graph)) {
    return failed_outcome("save_graph_as refused: the active graph is a disk-mode directory" +
                  (active->root ? " (" + ferrule::support::display_path(*active->root) + ")" : std::string()) +
                  ", which saves by publishing a new generation in place, so it cannot be written to " + target +
                  ". Call save_graph to save it.");
  }
  // An empty stamp means that the target does not exist yet, which is fine; only a failed read
  // stops the save.
  auto stamp = read_stamp(*confined);
  if (!stamp) return failed_outcome("save_graph_as error: cannot read " + target + ": " + stamp.error());
  // The first lease of a graph that was read-only or bound to no path. It starts from the target's
  // current stamp and the graph's present generation.
  if (!active->lease) {
    active->lease = std::make_unique<WriterLease>(*confined, state.lease_label(), std::move(*stamp),
                                                  graph::engine::graph_generation(active->graph));
  } else if (differs) {
    // A lease on another path moves to this one together with its stamp. When the path is
    // unchanged neither branch runs and the lease is used as it stands.
    active->lease->rebind(*confined, std::move(*stamp));
  }
  auto saved = active->lease->save(active->graph);
  if (!saved) return failed_outcome(save_refusal_text("save_graph_as", saved.error(), unsaved));
  active->lease_held_since.reset();
  // save_graph's replies and the next `differs` test read this root.
  active->root = *confined;
  return done("Saved " + target + counts_text(state.counts_of(*active)) + "; save target rebound here." +
              save_warning_text(*saved));
}

ToolOutcome load_graph(ServedGraphState& state, const GraphPathPolicy& paths, const std::string& path) {
  // Comes first, so neither the path nor the file is looked at while there are unsaved changes.
  if (has_unsaved_changes(state)) return failed_outcome(replace_refusal("load_graph"));
  auto confined = paths.confine("load_graph", path);
  if (!confined) return failed_outcome(std::move(confined.error()));
  // The same call as in create_graph, which passes true and a storage mode to get an empty graph.
  if (auto loaded = state.reload_from_file(*confined, false); !loaded) {
    return failed_outcome("load_graph error: " + loaded.error());
  }
  // Asked for after the reload, so the counts describe the new active graph.
  return done("Loaded " + path + counts_text(state.active_overview()) + ".");
}

ToolOutcome create_graph(ServedGraphState& state, const GraphPathPolicy& paths, const std::string& path,
                         const std::optional<std::string>& storage) {
  // Storage left out or given as null arrives as nullopt and means memory.
  const std::string word = storage.value_or("memory");
  // The match is exact, so `Disk` is refused. This comes before any state is read, so a wrong word
  // is reported even when there are unsaved changes.
  if (word != "memory" && word != "mapped" && word != "disk") {
    return failed_outcome("invalid arguments: unknown variant `" + word + "`, expected one of `memory`, `mapped`, `disk`");
  }
  // Memory can be the fallback arm because any other word was refused above.
  const auto mode = word == "disk"     ? graph::engine::StorageMode::disk
                    : word == "mapped" ? graph::engine::StorageMode::mapped
                                       : graph::engine::StorageMode::memory;
  if (has_unsaved_changes(state)) return failed_outcome(replace_refusal("create_graph"));
  auto confined = paths.confine("create_graph", path);
  if (!confined) return failed_outcome(std::move(confined.error()));
  if (auto created = state.reload_from_file(*confined, true, mode); !created) {
    return failed_outcome("create_graph error: " + created.error());
  }
  return done("Created empty graph at " + path + " (active).");
}

std::vector<ferrule::core::ToolRoute> graph_lifecycle_routes(std::shared_ptr<ServedGraphState> state,
                                                             std::shared_ptr<const GraphPathPolicy> paths) {
  // The handlers copy the shared pointers they use, so the state and the path policy live at least
  // as long as the routes do. save_graph needs no policy, since it takes no path from the caller.
  std::vector<ferrule::core::ToolRoute> routes;
  routes.push_back(ferrule::core::typed_tool_route(
      "save_graph",
      "Write the active graph back to the file it was loaded from (or last saved to), under the file's writer "
      "lock. Refused when another process changed the file since this server loaded or saved it; your unsaved "
      "changes then stay in memory.",
      save_graph_args(),
      [state](const nlohmann::json& decoded) { return save_graph(*state, decoded.value("force", false)); }));
  routes.push_back(ferrule::core::typed_tool_route(
      "save_graph_as",
      "Write the active graph to another path inside this server's graph directories and make that path the "
      "`save_graph` target.",
      save_graph_as_args(), [state, paths](const nlohmann::json& decoded) {
        // A missing field falls back to an empty path, which still has to pass confine.
        return save_graph_as(*state, *paths, decoded.value("path", std::string()));
      }));
  routes.push_back(ferrule::core::typed_tool_route(
      "load_graph",
      "Load a graph file from this server's graph directories as the active graph. Refused while the active graph "
      "has unsaved changes.",
      load_graph_args(), [state, paths](const nlohmann::json& decoded) {
        return load_graph(*state, *paths, decoded.value("path", std::string()));
      }));
  routes.push_back(ferrule::core::typed_tool_route(
      "create_graph",
      "Create an empty graph bound to a new path inside this server's graph directories and make it the active "
      "graph; save_graph writes it there. Refused while the active graph has unsaved changes.",
      create_graph_args(), [state, paths](const nlohmann::json& decoded) {
        // optional_text keeps an omitted storage apart from a given word, so the default is chosen
        // in create_graph alone.
        return create_graph(*state, *paths, decoded.value("path", std::string()), optional_text(decoded, "storage"));
      }));
  return routes;
}

}  // namespace tessel::mcp::tools
