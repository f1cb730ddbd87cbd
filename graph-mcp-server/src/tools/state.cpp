#include "tools/state.hpp"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <variant>
#include <limits>

#include "server/support/logging.hpp"
#include "tools/status_texts.hpp"

namespace tessel::mcp::tools {

namespace {

constexpr const char* kStateLogTarget = "state";
constexpr std::string_view kNewerContainer = "File uses .tsl container version ";

// The container version a newer writer used, when the error says so.
std::optional<std::uint32_t> newer_container_version(const std::string& error) {
  const std::size_t at = error.find(kNewerContainer);
  if (at == std::string::npos) return std::nullopt;
  const char* begin = error.data() + at + kNewerContainer.size();
  const char* end = error.data() + error.size();
  std::uint32_t version = 0;
  const auto [stop, ec] = std::from_chars(begin, end, version);
  if (ec != std::errc{} || stop == begin) return std::nullopt;
  return version;
}

// A watch of the tree below `root`; none when it cannot be set (no notification left, the tree gone), and then
// the freshness of what was built from it is judged at every call.
std::unique_ptr<ferrule::watch::ChangeSource> watch_of(const std::filesystem::path& root) {
  // A watch that missed a directory would keep a stale graph fresh after an edit there.
  auto source = ferrule::watch::watch_whole_tree(root);
  if (source) return std::move(*source);
  ferrule::log::emit(ferrule::log::Level::warn, kStateLogTarget,
                     "cannot watch the source of the served graph; judging its freshness at every call",
                     {{"path", root.string()}, {"error", source.error()}});
  return nullptr;
}

// Version control keeps its own files below the tree, and a working-tree build reads none of them: a `git status`
// there is no reason to judge the tree again. Any other change is, since telling which paths a build reads
// (a directory moved away names no file) is the judgement's own work.
bool changes_nothing_built(const std::filesystem::path& tree, const std::string& changed) {
  const std::string_view path(changed);
  const std::string_view root(tree.native());
  if (!path.starts_with(root)) return false;
  std::string_view below = path.substr(root.size());
  while (below.starts_with('/')) below.remove_prefix(1);
  return below == ".git" || below.starts_with(".git/");
}

}  // namespace

namespace {

// How long creating a graph waits for another holder of the new file's writer lock.
constexpr std::chrono::seconds kCreateLockWait{30};

}  // namespace

void ServedGraphState::enable_writes(std::optional<std::string> lease_label) {
  writes_enabled_ = true;
  lease_label_ = std::move(lease_label);
}

void ServedGraphState::apply_valid_time_default(graph::engine::Graph& graph) const {
  if (valid_time_default_ && graph) graph::engine::use_valid_time_default(graph, *valid_time_default_);
}

void ServedGraphState::make_active(graph::engine::Graph graph, const std::filesystem::path& path, StampRead stamp) {
  apply_valid_time_default(graph);
  // Before the graph is shared: setting it on the graph alone copies nothing.
  if (record_budget_ && graph) graph::engine::set_record_budget(graph, *record_budget_);
  std::unique_lock lock(active_mutex_);
  const std::uint64_t previous = active_ ? active_->load_count : 0;
  ActiveGraph next;
  next.graph = std::move(graph);
  next.root = path;
  next.loaded_at = std::chrono::system_clock::now();
  next.load_count = previous == std::numeric_limits<std::uint64_t>::max() ? previous : previous + 1;
  next.load_stamp = stamp;
  if (writes_enabled_) {
    next.lease = std::make_unique<WriterLease>(path, lease_label_, std::move(stamp),
                                               graph::engine::graph_generation(next.graph));
  }
  // The previous graph's lease, and with it any writer lock it held, goes with it.
  active_ = std::move(next);
}

std::expected<void, std::string> ServedGraphState::read_into_active(const std::filesystem::path& path,
                                                                     std::optional<graph::engine::StorageMode> mode) {
  // The stamp is taken before the bytes are read, so a write racing the load is seen by the next call.
  auto stamp = read_stamp(path);
  // The open's own reads of records keep to the budget too.
  auto graph = mode ? graph::engine::open_graph_in_mode(path, *mode, record_budget_)
                    : graph::engine::open_graph(path, record_budget_);
  if (!graph) return std::unexpected("tessel graph open/create failed: " + graph.error());
  // This server attaches no log: a graph whose log holds newer commits is refused rather than served
  // without them (and saved over them later).
  if (auto guarded = graph::engine::refuse_unreplayed_log(**graph, path, std::cerr); !guarded)
    return std::unexpected("tessel graph open/create failed: " + guarded.error());
  // Judged before the graph is served, so that no answer from it goes out without the finding.
  judge_source(path);
  make_active(std::move(*graph), path, stamp ? std::move(*stamp) : StampRead{});
  return {};
}

std::expected<void, std::string> ServedGraphState::reload_from_file(const std::filesystem::path& path,
                                                                     bool create_empty,
                                                                     std::optional<graph::engine::StorageMode> mode) {
  if (!create_empty) return load_file(path, mode);
  std::unique_lock gate(refresh_gate_);
  auto stamp = read_stamp(path);
  if (!stamp) return std::unexpected("cannot read " + path.string() + ": " + stamp.error());
  // Replacing an existing graph by an empty one would lose it at the next save.
  if (*stamp) return std::unexpected(path.string() + " already exists; use load_graph to serve it");
  // A writable server holds the new file's lock from the start, so no other process creates a graph there too.
  std::optional<graph::engine::WriterLockGuard> lock;
  if (writes_enabled_) {
    auto taken = graph::engine::acquire_writer_lock(path, kCreateLockWait, lease_label_);
    if (auto* busy = std::get_if<graph::engine::WriterLockBusy>(&taken)) {
      return std::unexpected("tessel writer lease failed: " + busy->error.message);
    }
    if (auto* error = std::get_if<tessel::error::IoError>(&taken)) {
      return std::unexpected("tessel writer lease failed: " + error->message);
    }
    lock.emplace(std::move(std::get<graph::engine::WriterLockGuard>(taken)));
  }
  auto created = graph::engine::create_graph_in_mode(path, mode.value_or(graph::engine::StorageMode::memory));
  if (!created) return std::unexpected(std::move(created.error()));
  // A disk-mode graph's directory stands from its creation on: its stamp is what the first save must find.
  StampRead created_stamp;
  if (graph::engine::graph_directory_is_store(**created)) {
    auto after = read_stamp(path);
    if (!after) return std::unexpected("cannot read " + path.string() + ": " + after.error());
    created_stamp = std::move(*after);
  }
  make_active(std::move(*created), path, std::move(created_stamp));
  if (lock) {
    std::unique_lock active(active_mutex_);
    // Not held across saves: after the first save the file exists, and the lock is taken again at the next write.
    active_->lease->adopt_lock(std::move(*lock), active_->graph, /*hold=*/false);
    active_->lease_held_since = std::chrono::system_clock::now();
  }
  {
    std::lock_guard status(reload_mutex_);
    reload_failure_.reset();
    source_warning_.reset();  // a new graph has no source to fall behind
  }
  source_watch_.reset();
  gate.unlock();
  notify_graph_changed();
  return {};
}

std::expected<void, std::string> ServedGraphState::load_file(const std::filesystem::path& path,
                                                              std::optional<graph::engine::StorageMode> mode) {
  std::unique_lock gate(refresh_gate_);
  auto loaded = read_into_active(path, mode);
  if (!loaded) return loaded;
  // A graph read whole from the file is no longer stale, whatever an earlier re-read said.
  {
    std::lock_guard status(reload_mutex_);
    reload_failure_.reset();
  }
  gate.unlock();
  notify_graph_changed();
  return loaded;
}

void ServedGraphState::refresh_before_call() {
  if (workspace_kind_) {
    refresh_workspace_graph();
    return;
  }
  std::unique_lock gate(refresh_gate_);
  recheck_source();
  std::optional<std::filesystem::path> path;
  std::optional<FileStamp> loaded;
  {
    std::shared_lock lock(active_mutex_);
    if (!active_ || !active_->root) return;
    // A graph that holds writes of its own is never replaced behind the writer's back: the lease refuses to
    // save over a changed file, and reload_graph decides what to keep.
    if (active_->has_unsaved_changes() || (active_->lease && active_->lease->holds_lock())) return;
    path = active_->root;
    loaded = active_->load_stamp;
  }
  auto current = FileStamp::of(*path);
  if (!current) {
    ferrule::log::emit(ferrule::log::Level::debug, kStateLogTarget,
                       "cannot stat the served graph file; serving the loaded snapshot",
                       {{"path", path->string()}, {"error", current.error()}});
    return;
  }
  if (loaded && *current == *loaded) return;
  {
    // A file that already failed to read in this very state is not read again until it changes.
    std::lock_guard status(reload_mutex_);
    if (reload_failure_ && reload_failure_->failed_stamp == *current) return;
  }
  ferrule::log::emit(ferrule::log::Level::info, kStateLogTarget,
                     "re-reading the served graph (the file on disk changed)", {{"path", path->string()}});
  auto reread = read_into_active(*path, std::nullopt);
  std::unique_lock status(reload_mutex_);
  if (reread) {
    reload_failure_.reset();
    status.unlock();
    gate.unlock();
    notify_graph_changed();
    return;
  }
  reload_failure_ = ReloadFailure{reread.error(), std::chrono::system_clock::now(), *current};
  ferrule::log::emit(ferrule::log::Level::warn, kStateLogTarget,
                     "re-reading the served graph failed; still serving the previously loaded graph",
                     {{"error", reread.error()}});
}

void ServedGraphState::check_freshness_with(FreshnessProbe probe) { freshness_probe_ = std::move(probe); }

void ServedGraphState::judge_source(const std::filesystem::path& path) {
  source_watch_.reset();
  std::optional<std::string> finding;
  if (freshness_probe_.judge) {
    // Watched before the judgement reads the tree, so that an edit made while it reads is seen by the next call.
    std::optional<SourceWatch> watch;
    if (freshness_probe_.working_tree) {
      if (auto tree = freshness_probe_.working_tree(path)) watch = SourceWatch{path, *tree, watch_of(*tree)};
    }
    finding = freshness_probe_.judge(path);
    // Watched whatever the finding: an edit undone makes a stale file fresh again.
    source_watch_ = std::move(watch);
  }
  std::lock_guard status(reload_mutex_);
  source_warning_ = std::move(finding);
}

void ServedGraphState::recheck_source() {
  if (!source_watch_) return;
  if (source_watch_->changes) {
    const ferrule::watch::ChangeEvents events = source_watch_->changes->read();
    if (events.root_lost) source_watch_->changes = watch_of(source_watch_->tree);
    // A call after no change pays one read of the watch that finds nothing.
    const auto unread = [&](const std::string& changed) { return changes_nothing_built(source_watch_->tree, changed); };
    if (!events.root_lost && events.errors.empty() && std::ranges::all_of(events.changed, unread)) return;
  }
  auto finding = freshness_probe_.judge(source_watch_->graph);
  std::lock_guard status(reload_mutex_);
  source_warning_ = std::move(finding);
}

std::optional<std::string> ServedGraphState::source_finding() const {
  std::lock_guard status(reload_mutex_);
  return source_warning_;
}

std::optional<std::string> ServedGraphState::staleness_warning() const {
  if (auto rebuild = rebuild_failure_warning()) return rebuild;
  std::optional<ReloadFailure> failure;
  std::optional<std::string> source_warning;
  {
    std::lock_guard status(reload_mutex_);
    failure = reload_failure_;
    source_warning = source_warning_;
  }
  if (!failure && source_warning) {
    return "WARNING: " + *source_warning +
           ". Every answer comes from the graph as it was built: what changed in the source since (a function "
           "added, moved or removed) is not in it. Rebuild it with `vantrel build` to see the source as it is.";
  }
  if (!failure) return std::nullopt;
  const std::string age = format_age(failure->failed_at);
  if (const auto version = newer_container_version(failure->error)) {
    std::shared_lock lock(active_mutex_);
    const std::string loaded_at = active_ ? format_utc_timestamp(active_->loaded_at) : std::string("(unknown)");
    return "WARNING: the graph file on disk was written by a newer tessel (container v" + std::to_string(*version) +
           "); this server runs 0.20.0 — restart it to serve the new file. Serving the snapshot loaded at " +
           loaded_at + " (the re-read failed " + age + " ago).";
  }
  return "WARNING: graph reload failed " + age +
         " ago — the active graph is STALE relative to the file on disk. Error: " + failure->error + ".";
}

std::optional<ServedGraphState::Counts> ServedGraphState::active_overview() {
  std::shared_lock lock(active_mutex_);
  if (!active_) return std::nullopt;
  return counts_of(*active_);
}

ServedGraphState::Counts ServedGraphState::counts_of(const ActiveGraph& active) {
  // Counted through the statement road, the graph's one narrow interface.
  const auto count = [&](std::string_view statement) -> std::uint64_t {
    auto result = engine_.query(*active.graph, statement, graph::engine::QueryOptions{});
    if (!result || result->rows.size() != 1 || result->rows[0].size() != 1 ||
        !result->rows[0][0].is(datatypes::ValueKind::Int64)) {
      return 0;
    }
    return static_cast<std::uint64_t>(result->rows[0][0].as_int64());
  };
  Counts counts;
  counts.nodes = count("MATCH (n) RETURN count(n)");
  counts.edges = count("MATCH ()-[r]->() RETURN count(r)");
  return counts;
}

std::string ServedGraphState::append_staleness_warning(std::string text) const {
  const auto warning = staleness_warning();
  if (!warning) return text;
  return text + "\n\n" + *warning;
}

}  // namespace tessel::mcp::tools
