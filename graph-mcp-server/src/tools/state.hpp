#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <set>
#include <string>
#include <vector>

#include "graph/engine/engine.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/engine/storage_modes.hpp"
#include "graph/engine/value_codec_set.hpp"
#include "http/csv_http_request.hpp"
#include "server/watch/change_source.hpp"
#include "tools/file_stamp.hpp"
#include "tools/workspace_hooks.hpp"
#include "tools/writer_lease.hpp"

// The one graph the server answers about, kept in step with its file before every tool call.
namespace tessel::mcp::tools {

inline constexpr const char* kNoActiveGraphText =
    "No active graph. Pass --graph X.tsl or --watch DIR, or choose a directory with set_root_dir where that tool "
    "is listed.";

struct ActiveGraph {
  graph::engine::Graph graph;
  std::optional<std::filesystem::path> root;  // the bound file; none for a graph made in-process or built
  // Set only for a graph built by the workspace hooks: the directory it was built from, and its revisions.
  std::optional<std::filesystem::path> build_root;
  std::optional<std::vector<std::string>> revisions;
  std::chrono::system_clock::time_point loaded_at;
  std::uint64_t load_count = 0;  // loads of the bound file, saturating
  std::optional<FileStamp> load_stamp;
  // Present on a writable server for a graph bound to a path; a graph without one never has unsaved changes.
  std::unique_ptr<WriterLease> lease;
  // When the first write since the last load or save took the lease.
  std::optional<std::chrono::system_clock::time_point> lease_held_since;

  bool has_unsaved_changes() const { return lease && lease->has_unsaved_changes(graph); }
  // Where the graph came from, for the texts that name it: the bound file, else the build root.
  const std::optional<std::filesystem::path>& shown_root() const { return root ? root : build_root; }
};

// Which built graph a queued rebuild is for. The same: all three equal; compatible: the same root and
// revisions (the load count tells two builds of one target apart).
struct BuildTarget {
  std::filesystem::path root;
  std::optional<std::vector<std::string>> revisions;
  std::uint64_t load_count = 0;

  bool same_as(const BuildTarget& other) const {
    return compatible_with(other) && load_count == other.load_count;
  }
  bool compatible_with(const BuildTarget& other) const {
    return std::ranges::equal(root, other.root) && revisions == other.revisions;
  }
};

// Lock order: the refresh gate, then `active`, then the pending rebuild, then the rebuild failure; the reload
// status and the graph-changed hook are only ever held alone.
class ServedGraphState {
 public:
  ServedGraphState() = default;
  ServedGraphState(const ServedGraphState&) = delete;
  ServedGraphState& operator=(const ServedGraphState&) = delete;

  // Set once before the first load: graphs bound to a path are then given a writer lease carrying `label`.
  void enable_writes(std::optional<std::string> lease_label);
  // Set once before the first load: the instant undated statements read on every graph this state serves
  // ("today", "all" or a "YYYY-MM-DD" day), in place of the one the graph was saved with. It is the server's own
  // setting and never saved into a file.
  void use_valid_time_default(std::string when) { valid_time_default_ = std::move(when); }
  // Set once before serving: every write runs inside these node types (a call may narrow them, not widen).
  void pin_write_scope(graph::engine::WriteScope scope) { pinned_write_scope_ = std::move(scope); }
  const std::optional<graph::engine::WriteScope>& pinned_write_scope() const { return pinned_write_scope_; }
  // Set once before serving: the ceiling on what one write statement adds to the graph (none: the engine's).
  void limit_write_bytes(std::uint64_t bytes) { max_write_bytes_ = bytes; }
  std::optional<std::uint64_t> max_write_bytes() const { return max_write_bytes_; }
  // Set once before serving: the ceiling on the intermediate results of one statement a tool call runs (none:
  // the engine's).
  void limit_intermediate_bytes(std::uint64_t bytes) { max_intermediate_bytes_ = bytes; }
  std::optional<std::uint64_t> max_intermediate_bytes() const { return max_intermediate_bytes_; }
  // Set once before serving: the record budget of every disk-mode graph served (none: the engine's default).
  void keep_record_budget(std::size_t records) { record_budget_ = records; }
  // Set once before serving: the files a statement's LOAD CSV may read (by default none).
  void grant_load_csv(graph::engine::LoadCsvAccess access) { load_csv_access_ = std::move(access); }
  const graph::engine::LoadCsvAccess& load_csv_access() const { return load_csv_access_; }
  const std::optional<std::string>& lease_label() const { return lease_label_; }
  // Set once before serving when the CSV export server listens: FORMAT CSV results are then written for it.
  void keep_csv_export(http::CsvHttpServerHandle handle) { csv_export_ = std::move(handle); }
  const http::CsvHttpServerHandle* csv_export() const { return csv_export_ ? &*csv_export_ : nullptr; }
  // Set once before serving: the manifest's value codecs every Cypher statement runs with (none: no codecs).
  void keep_value_codecs(std::shared_ptr<const graph::engine::ValueCodecSet> codecs) { value_codecs_ = std::move(codecs); }
  const graph::engine::ValueCodecSet* value_codecs() const { return value_codecs_.get(); }

  // Set once before the first build: the producer of built graphs and the mode that serves them. Without
  // this the state serves files only.
  void use_workspace_graph_hooks(std::shared_ptr<const WorkspaceGraphHooks> hooks, WorkspaceKind kind);
  bool has_workspace_graph_hooks() const { return workspace_hooks_ && workspace_hooks_->build; }
  // Run after a refresh, a load or a rebuild replaced the active graph, outside every lock of the state.
  void set_graph_changed_hook(std::function<void()> hook);
  void notify_graph_changed();

  // Builds the graph of `root` through the hooks, without any lock of the state held; the result is not yet
  // served. Errors: the missing-hooks text, "workspace-graph build requested outside a workspace/watch
  // mode", "workspace-graph build hook failed: {}".
  std::expected<ActiveGraph, std::string> build_workspace_graph(
      const std::filesystem::path& root, const std::optional<std::vector<std::string>>& revisions,
      std::optional<std::vector<std::filesystem::path>> changed_paths);
  // Serves `built`; a queued rebuild for the same root and revisions now rebuilds it, one for another is dropped.
  void activate_workspace_graph(ActiveGraph built);
  // The active built graph's target; none for a graph read from a file or without an active graph.
  std::optional<BuildTarget> current_build_target() const;
  // Called by the source watcher with one batch of changed paths, seen while `target` was served: the
  // relevant ones are queued, and the next tool call rebuilds.
  void mark_for_rebuild(const BuildTarget& target, const std::vector<std::filesystem::path>& changed);
  // Whether a rebuild is queued and will run at the next tool call.
  bool rebuild_ready() const;

  // Loads `path` and binds the state to it; the error is "tessel graph open/create failed: {}". With a storage
  // mode the graph is opened in that mode (a file and a directory cannot change into each other).
  std::expected<void, std::string> load_file(const std::filesystem::path& path,
                                             std::optional<graph::engine::StorageMode> mode = std::nullopt);

  // Makes the graph at `path` the active graph, or with `create_empty` a new empty graph bound to `path`, where
  // nothing may stand yet: in memory unless `mode` asks for a disk-mode directory, which is made at once. On
  // failure the previous graph stays active.
  std::expected<void, std::string> reload_from_file(const std::filesystem::path& path, bool create_empty,
                                                    std::optional<graph::engine::StorageMode> mode = std::nullopt);

  // Re-reads the bound file when its stamp changed since it was loaded; a failed re-read keeps the loaded
  // graph and is reported by staleness_warning until a later re-read succeeds.
  void refresh_before_call();

  // The check each loaded graph file is put to, whose finding is warned of in every answer while that graph
  // is served (none: no check). The working tree the file records is watched while it is served, and a change
  // below it has the next tool call judge the file again.
  void check_freshness_with(FreshnessProbe probe);

  // The warning of a failed rebuild or re-read, else of a graph file older than its source, or none.
  std::optional<std::string> staleness_warning() const;
  // "{text}\n\n{warning}" when there is a warning, else the text.
  std::string append_staleness_warning(std::string text) const;
  // What the freshness check found for the served file ("graph is stale: ..."), or none.
  std::optional<std::string> source_finding() const;

  struct Counts {
    std::uint64_t nodes = 0;
    std::uint64_t edges = 0;
  };
  // The active graph's node and edge counts, taken under the read lock; none without an active graph.
  std::optional<Counts> active_overview();
  // The counts of `active`, read under a lock of active_mutex() the caller holds.
  Counts counts_of(const ActiveGraph& active);

  std::shared_mutex& active_mutex() const { return active_mutex_; }
  // Read only under active_mutex().
  const std::optional<ActiveGraph>& active() const { return active_; }
  // Changed only under an exclusive lock of active_mutex().
  std::optional<ActiveGraph>& active_for_write() { return active_; }

  graph::engine::Engine& engine() { return engine_; }

 private:
  struct ReloadFailure {
    std::string error;
    std::chrono::system_clock::time_point failed_at;
    std::optional<FileStamp> failed_stamp;
  };

  struct PendingRebuild {
    BuildTarget target;
    std::set<std::filesystem::path> changed_paths;
    bool ready = false;
  };
  struct RebuildFailure {
    std::string error;
    BuildTarget target;
    std::chrono::system_clock::time_point failed_at;
    std::uint32_t failures = 0;
  };
  static constexpr std::uint32_t kRebuildRetryLimit = 3;

  void refresh_workspace_graph();
  std::optional<BuildTarget> target_of(const ActiveGraph& active) const;
  void requeue(const BuildTarget& target, const std::set<std::filesystem::path>& paths);
  std::optional<std::string> rebuild_failure_warning() const;
  std::expected<void, std::string> read_into_active(const std::filesystem::path& path,
                                                    std::optional<graph::engine::StorageMode> mode);
  void make_active(graph::engine::Graph graph, const std::filesystem::path& path, StampRead stamp);
  // A graph about to be served, given the server's valid-time default when one is set.
  void apply_valid_time_default(graph::engine::Graph& graph) const;

  // The served file's recorded working tree, watched so that a tool call judges the file again only after
  // something below the tree changed.
  struct SourceWatch {
    std::filesystem::path graph;
    std::filesystem::path tree;
    std::unique_ptr<ferrule::watch::ChangeSource> changes;  // none: no watch could be set, so every call judges
  };
  // Judges the file at `path`, as read into the state now, and watches its working tree while it is fresh.
  void judge_source(const std::filesystem::path& path);
  // Judges the served file again when its working tree changed since the last judgement.
  void recheck_source();

  FreshnessProbe freshness_probe_;
  std::optional<std::string> source_warning_;  // guarded by reload_mutex_
  std::optional<SourceWatch> source_watch_;    // guarded by refresh_gate_

  bool writes_enabled_ = false;
  std::optional<std::string> lease_label_;
  std::optional<graph::engine::WriteScope> pinned_write_scope_;
  std::optional<std::string> valid_time_default_;
  std::optional<std::uint64_t> max_write_bytes_;
  std::optional<std::uint64_t> max_intermediate_bytes_;
  std::optional<std::size_t> record_budget_;
  graph::engine::LoadCsvAccess load_csv_access_;
  std::optional<http::CsvHttpServerHandle> csv_export_;
  std::shared_ptr<const graph::engine::ValueCodecSet> value_codecs_;
  graph::engine::Engine engine_;
  std::mutex refresh_gate_;
  mutable std::shared_mutex active_mutex_;
  std::optional<ActiveGraph> active_;
  mutable std::mutex reload_mutex_;
  std::optional<ReloadFailure> reload_failure_;
  std::shared_ptr<const WorkspaceGraphHooks> workspace_hooks_;
  std::optional<WorkspaceKind> workspace_kind_;
  mutable std::shared_mutex pending_mutex_;
  std::optional<PendingRebuild> pending_rebuild_;
  mutable std::shared_mutex rebuild_failure_mutex_;
  std::optional<RebuildFailure> rebuild_failure_;
  mutable std::mutex hook_mutex_;
  std::function<void()> graph_changed_hook_;
};

}  // namespace tessel::mcp::tools
