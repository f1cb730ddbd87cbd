// The served-graph state in the modes that serve a graph built from a directory tree: building through the
// injected hooks, swapping the built graph in, and the lazy rebuild that a file watcher queues and the next
// tool call runs.
#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "server/support/logging.hpp"
#include "tools/state.hpp"
#include "tools/status_texts.hpp"

namespace tessel::mcp::tools {

namespace {

constexpr const char* kWorkspaceLogTarget = "state";

// Saturates instead of wrapping: 7 gives 8, while the largest 64-bit value stays as it is and
// never falls back to 0.
std::uint64_t next_load_count(std::uint64_t previous) {
  return previous == std::numeric_limits<std::uint64_t>::max() ? previous : previous + 1;
}

// Whole components of `root` lead `path`; both absolute and free of "." and "..".
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root) {
  // Compares whole components, not text: /a/b/c lies under /a/b, and so does /a/b itself, but
  // /a/bc does not, although its text begins the same way.
  auto at = path.begin();
  for (auto part = root.begin(); part != root.end(); ++part, ++at) {
    if (part->empty()) continue;  // the empty last component of a root written with a trailing separator
    if (at == path.end() || *at != *part) return false;
  }
  return true;
}

// Log text only: no revisions give "none", the list {a, b} gives "a,b", and an empty list gives an
// empty text.
std::string revisions_text(const std::optional<std::vector<std::string>>& revisions) {
  if (!revisions) return "none";
  std::string text;
  for (const auto& revision : *revisions) text += (text.empty() ? "" : ",") + revision;
  return text;
}

}  // namespace

// Writes both members without a lock, and the build and marking paths read them without one, so
// this has to run before other threads use the state.
void ServedGraphState::use_workspace_graph_hooks(std::shared_ptr<const WorkspaceGraphHooks> hooks, WorkspaceKind kind) {
  workspace_hooks_ = std::move(hooks);
  workspace_kind_ = kind;
}

void ServedGraphState::set_graph_changed_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex_);
  graph_changed_hook_ = std::move(hook);
}

// The hook is copied under its mutex and called after the mutex is let go, so a slow hook holds up
// nobody, and a hook that sets another hook does not deadlock.
void ServedGraphState::notify_graph_changed() {
  std::function<void()> hook;
  {
    std::lock_guard lock(hook_mutex_);
    hook = graph_changed_hook_;
  }
  if (hook) hook();
}

// Names the graph a rebuild would be for. It takes no lock itself, so callers pass the active
// graph while holding active_mutex_. A graph without a build root has no target and is never
// rebuilt. The root is normalised by its text alone, /w/./a/../b becoming /w/b, and symbolic links
// are not resolved.
std::optional<BuildTarget> ServedGraphState::target_of(const ActiveGraph& active) const {
  if (!active.build_root) return std::nullopt;
  std::error_code error;
  auto absolute = std::filesystem::absolute(*active.build_root, error);
  if (error) return std::nullopt;
  return BuildTarget{absolute.lexically_normal(), active.revisions, active.load_count};
}

std::optional<BuildTarget> ServedGraphState::current_build_target() const {
  std::shared_lock lock(active_mutex_);
  if (!active_) return std::nullopt;
  return target_of(*active_);
}

// A pending rebuild may exist without being ready: after too many failures its paths are kept, but
// the entry waits until something sets ready again.
bool ServedGraphState::rebuild_ready() const {
  std::shared_lock lock(pending_mutex_);
  return pending_rebuild_ && pending_rebuild_->ready;
}

// Builds without touching the served graph and without taking a lock, so a long build leaves
// readers alone. The result carries no load count yet: whoever swaps it in sets that under
// active_mutex_, where the count of the replaced graph is known.
std::expected<ActiveGraph, std::string> ServedGraphState::build_workspace_graph(
    const std::filesystem::path& root, const std::optional<std::vector<std::string>>& revisions,
    std::optional<std::vector<std::filesystem::path>> changed_paths) {
  if (!workspace_hooks_ || !workspace_hooks_->build) return std::unexpected(std::string(kWorkspaceHooksMissingText));
  if (!workspace_kind_) {
    return std::unexpected(std::string("workspace-graph build requested outside a workspace/watch mode"));
  }
  auto built = workspace_hooks_->build(WorkspaceBuildRequest{root, revisions, std::move(changed_paths), *workspace_kind_});
  if (!built) return std::unexpected("workspace-graph build hook failed: " + built.error());
  ActiveGraph prepared;
  prepared.graph = std::move(built->graph);
  apply_valid_time_default(prepared.graph);
  prepared.build_root = root;
  prepared.revisions = std::move(built->revisions);
  prepared.loaded_at = std::chrono::system_clock::now();
  return prepared;
}

// Locks are taken in the order active, then pending, as elsewhere in this class; another order
// could deadlock against a running refresh or a watcher marking changes.
void ServedGraphState::activate_workspace_graph(ActiveGraph built) {
  std::optional<ActiveGraph> replaced;  // dropped after the locks are let go
  {
    std::unique_lock active(active_mutex_);
    std::unique_lock pending(pending_mutex_);
    // Has to be read before the exchange below, while active_ still holds the old graph. The first
    // graph gets 1, and one that replaces load 4 gets 5.
    built.load_count = active_ ? next_load_count(active_->load_count) : 1;
    replaced = std::exchange(active_, std::move(built));
    const auto target = target_of(*active_);
    // Changes queued for the same root and revisions outlive the swap, since this build may have
    // read the files before they changed. They are pointed at the new graph, and setting ready
    // also revives an entry that had stopped after repeated failures. Changes for any other target
    // are dropped.
    if (pending_rebuild_ && target && pending_rebuild_->target.compatible_with(*target)) {
      pending_rebuild_->target = *target;
      pending_rebuild_->ready = true;
    } else {
      pending_rebuild_.reset();
    }
  }
  replaced.reset();
  notify_graph_changed();
}

// Only queues work; the build itself waits for refresh_workspace_graph. Paths are filtered before
// any lock is taken, so the relevance hook may be slow without blocking readers.
void ServedGraphState::mark_for_rebuild(const BuildTarget& target, const std::vector<std::filesystem::path>& changed) {
  if (!workspace_hooks_ || !workspace_hooks_->relevant || !workspace_kind_) return;
  std::set<std::filesystem::path> relevant;
  for (const auto& path : changed) {
    std::error_code error;
    // lies_under needs both sides absolute and normalised; the target's root already is, and a
    // relative path is resolved here against the current directory.
    const auto absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error || !lies_under(absolute, target.root)) continue;
    if (workspace_hooks_->relevant(absolute, *workspace_kind_)) relevant.insert(absolute);
  }
  if (relevant.empty()) return;
  // Held to the end of the method, so the graph cannot be swapped between the comparison with the
  // batch's target and the queueing.
  std::shared_lock active(active_mutex_);
  if (!active_) return;
  const auto current = target_of(*active_);
  // The batch began under another root or other revisions: what it saw no longer concerns the served graph.
  if (!current || !current->compatible_with(target)) return;
  ferrule::log::emit(ferrule::log::Level::info, kWorkspaceLogTarget, "workspace graph tagged for rebuild",
                     {{"target", current->root.string()},
                      {"revisions", revisions_text(current->revisions)},
                      {"load_count", std::to_string(current->load_count)},
                      {"changed_paths", std::to_string(relevant.size())}});
  std::unique_lock pending(pending_mutex_);
  if (pending_rebuild_ && pending_rebuild_->target.compatible_with(*current)) {
    pending_rebuild_->target = *current;
    // A path that changes repeatedly is queued once: {a, b} merged with {b, c} leaves {a, b, c}.
    pending_rebuild_->changed_paths.merge(relevant);
  } else {
    pending_rebuild_ = PendingRebuild{*current, std::move(relevant), false};
  }
  // Set for old and new entries alike, which is how a fresh change restarts rebuilding after the
  // retry limit was reached.
  pending_rebuild_->ready = true;
}

// Under the pending-rebuild lock.
void ServedGraphState::requeue(const BuildTarget& target, const std::set<std::filesystem::path>& paths) {
  // Adds to what is already queued, because the watcher may have marked further paths while the
  // superseded build ran; overwriting the entry would lose them.
  if (pending_rebuild_ && pending_rebuild_->target.compatible_with(target)) {
    pending_rebuild_->target = target;
    pending_rebuild_->changed_paths.insert(paths.begin(), paths.end());
  } else {
    pending_rebuild_ = PendingRebuild{target, paths, false};
  }
  pending_rebuild_->ready = true;
}

void ServedGraphState::refresh_workspace_graph() {
  // Held through the whole build, so one refresh runs at a time. A second caller waits here, then
  // usually finds nothing pending and goes on with the fresh graph instead of building it again.
  std::unique_lock gate(refresh_gate_);
  PendingRebuild taken;
  {
    std::unique_lock pending(pending_mutex_);
    if (!pending_rebuild_ || !pending_rebuild_->ready) return;
    // The batch is taken off the queue before the build starts. A change arriving during the build
    // then opens a new entry and is not mistaken for one this build has covered.
    taken = std::move(*pending_rebuild_);
    pending_rebuild_.reset();
  }
  ferrule::log::emit(ferrule::log::Level::info, kWorkspaceLogTarget, "rebuilding workspace graph (lazy, FS changed)",
                     {{"target", taken.target.root.string()},
                      {"revisions", revisions_text(taken.target.revisions)},
                      {"load_count", std::to_string(taken.target.load_count)},
                      {"changed_paths", std::to_string(taken.changed_paths.size())}});
  // Runs with only the gate held: other calls keep reading the old graph, and the watcher can keep
  // queueing.
  auto built = build_workspace_graph(taken.target.root, taken.target.revisions,
                                     std::vector<std::filesystem::path>(taken.changed_paths.begin(),
                                                                        taken.changed_paths.end()));
  if (built) {
    std::optional<ActiveGraph> replaced;  // dropped after the locks are let go
    {
      std::unique_lock active(active_mutex_);
      const auto current = active_ ? target_of(*active_) : std::nullopt;
      // The active lock was free during the build, so the result is swapped in only if the graph
      // it was built to replace is still the served one.
      if (current && current->same_as(taken.target)) {
        built->load_count = next_load_count(active_->load_count);
        replaced = std::exchange(active_, std::move(*built));
        std::unique_lock pending(pending_mutex_);
        // Paths marked during the build were queued against the old graph. If that was load 5, the
        // new one is load 6 and the entry moves to 6, so the next refresh recognises its target as
        // the served graph.
        if (pending_rebuild_ && pending_rebuild_->target.same_as(taken.target)) {
          pending_rebuild_->target = *target_of(*active_);
        }
      } else {
        // Another activation replaced the graph while this one built: its result is of no use, but the
        // changes it covered may still concern the new graph.
        const bool compatible = current && current->compatible_with(taken.target);
        if (compatible) {
          std::unique_lock pending(pending_mutex_);
          requeue(*current, taken.changed_paths);
        }
        ferrule::log::emit(ferrule::log::Level::debug, kWorkspaceLogTarget,
                           compatible ? "requeued consumed paths after compatible activation superseded rebuild"
                                      : "discarding workspace rebuild prepared for an incompatible graph",
                           {{"target", taken.target.root.string()},
                            {"load_count", std::to_string(taken.target.load_count)}});
        // No notification here: the activation that won has its own. The locks and the gate are
        // released by their destructors.
        return;
      }
    }
    replaced.reset();
    {
      // Success ends the series: the warning disappears and a later failure counts from 1 again.
      std::unique_lock failure(rebuild_failure_mutex_);
      rebuild_failure_.reset();
    }
    // Let go before the hook runs, so the hook is called with no lock of this refresh held.
    gate.unlock();
    notify_graph_changed();
    return;
  }
  // Stays 0 when the graph was replaced during the failed build; the failure is then logged but
  // not counted.
  std::uint32_t failures = 0;
  {
    std::shared_lock active(active_mutex_);
    const auto current = active_ ? target_of(*active_) : std::nullopt;
    if (current && current->same_as(taken.target)) {
      std::unique_lock pending(pending_mutex_);
      std::unique_lock failure(rebuild_failure_mutex_);
      // A failed build leaves the load count alone, so repeated failures meet the same target and
      // add up.
      if (rebuild_failure_ && rebuild_failure_->target.same_as(taken.target)) {
        ++rebuild_failure_->failures;
      } else {
        rebuild_failure_ = RebuildFailure{{}, taken.target, {}, 1};
      }
      rebuild_failure_->error = built.error();
      rebuild_failure_->failed_at = std::chrono::system_clock::now();
      failures = rebuild_failure_->failures;
      // The changes go back: retried by the next calls until the limit, then only after a new change.
      if (!pending_rebuild_) {
        // With a limit of 3, failures 1 and 2 leave the entry ready for the next call; the third
        // keeps the paths but not the readiness.
        pending_rebuild_ = PendingRebuild{taken.target, std::move(taken.changed_paths), failures < kRebuildRetryLimit};
      } else if (pending_rebuild_->target.same_as(taken.target)) {
        // An entry queued during the build keeps its own readiness, so a new change earns another
        // attempt even at the limit.
        pending_rebuild_->changed_paths.merge(taken.changed_paths);
      }
    }
  }
  ferrule::log::emit(ferrule::log::Level::warn, kWorkspaceLogTarget, "lazy workspace graph rebuild failed", {{"error", built.error()}});
  if (failures >= kRebuildRetryLimit) {
    ferrule::log::emit(ferrule::log::Level::warn, kWorkspaceLogTarget,
                       "workspace graph rebuild keeps failing — serving the stale graph; retrying only on the next FS "
                       "event",
                       {{"target", taken.target.root.string()}, {"failures", std::to_string(failures)}});
  }
}

// The warning shows only while the graph whose rebuild failed is still served; activating another
// one silences it without clearing the record.
std::optional<std::string> ServedGraphState::rebuild_failure_warning() const {
  std::shared_lock active(active_mutex_);
  const auto current = active_ ? target_of(*active_) : std::nullopt;
  if (!current) return std::nullopt;
  std::shared_lock failure(rebuild_failure_mutex_);
  if (!rebuild_failure_ || !rebuild_failure_->target.same_as(*current)) return std::nullopt;
  return "WARNING: workspace graph rebuild failed " + format_age(rebuild_failure_->failed_at) + " ago (" +
         std::to_string(rebuild_failure_->failures) +
         " consecutive failure(s)) — the active graph is STALE relative to the filesystem. Error: " +
         rebuild_failure_->error;
}

}  // namespace tessel::mcp::tools
