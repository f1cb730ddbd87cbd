/*
 * Builds code graphs from committed revisions and writes into each result a text that tells its
 * reader which commits it shows. Both builders find the repository root, resolve names to commits,
 * export into a temporary directory and build there; the first error ends the call and no partial
 * graph is returned. With several revisions, every graph is recorded in the tables, the first one
 * becomes the accumulator and the later ones are folded into it. The tables are written onto the
 * merged graph after the last fold, so the order record, fold, stamp has to stay.
 */
#include "rev/revision_build.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "builder/shared/build_timing.hpp"
#include "graph/engine/batch_writes.hpp"
#include "graph/engine/graphs.hpp"
#include "rev/git_revisions.hpp"
#include "rev/revision_snapshot.hpp"
#include "rev/revision_tables.hpp"
#include "rev/snapshot_directory.hpp"

namespace vantrel::ingest::rev {

namespace fs = std::filesystem;
using tessel::graph::engine::Graph;

namespace {

// Pairs the name as the caller wrote it, which is also the text stored in `revs`, with the commit
// it resolved to, which appears in the provenance text alone.
struct ResolvedRevision {
  std::string name;
  std::string commit;
};

// A given root is not checked here; if it is no repository, the error comes from resolving the
// revision.
std::expected<fs::path, std::string> repository_root(const std::optional<fs::path>& given, const fs::path& source) {
  if (given) return *given;
  return git_toplevel(source);
}

// Missing parents are created too, and a directory that already exists is not an error.
std::expected<void, std::string> create_snapshot_directory(const fs::path& snapshot_dir) {
  std::error_code error;
  fs::create_directories(snapshot_dir, error);
  if (error) return std::unexpected("could not create snapshot dir: " + error.message());
  return {};
}

std::string single_revision_provenance(const ResolvedRevision& revision, const fs::path& repo_root) {
  return "Built from git revision '" + revision.name + "' (" + short_commit(revision.commit) + ") of " +
         repo_root.string() + ". Reflects committed content at that revision, not the current working tree.";
}

// The list must not be empty, since `front` and `back` are read unchecked; the caller refuses an
// empty request before it gets here. A single revision gets a shorter text without the scoping
// advice, because there is no other revision to filter out.
std::string multi_revision_provenance(const std::vector<ResolvedRevision>& revisions, const fs::path& repo_root) {
  if (revisions.size() == 1) {
    return "Code graph of " + repo_root.string() + " at revision '" + revisions.front().name + "' (" +
           short_commit(revisions.front().commit) +
           "). Reflects committed content at that revision, not the current working tree. Every entity carries "
           "`revs: [str]` (this single rev) + `rev_fp: [int]` (per-rev shape hash).";
  }
  std::string labels;
  for (const ResolvedRevision& revision : revisions) {
    if (!labels.empty()) labels += ", ";
    labels += revision.name + " (" + short_commit(revision.commit) + ")";
  }
  // Newest means last in the caller's order; commit dates are not consulted. For v1, v2 the
  // suggested head filter names v2.
  const std::string& newest = revisions.back().name;
  return "Multi-rev code graph of " + repo_root.string() + ", spanning " + std::to_string(revisions.size()) +
         " revisions (oldest \u2192 newest): " + labels +
         ". One node per entity across revs; every node carries `revs: [str]` (revs it appears in) + `rev_fp: "
         "[int]` (per-rev shape hash), every edge carries `revs: [str]`. Ordinary properties (signature, "
         "value_preview, \u2026) report the NEWEST rev ('" +
         newest +
         "') an entity appears in. UNSCOPED queries span ALL revs (e.g. `MATCH (n:Function) RETURN count(n)` "
         "over-counts) \u2014 scope with `WHERE '<rev>' IN n.revs` (head only: `WHERE '" +
         newest +
         "' IN n.revs`). For deltas between two revs use `CALL rev_diff({from: '<rev>', to: '<rev>'}) YIELD "
         "bucket, type, qualified_name, name, file, line` (added / removed / changed).";
}

// The stamps below change the graph in place, which is sound only while this build holds its one handle.
std::expected<void, std::string> set_provenance(Graph& graph, const std::string& text, const char* refusal) {
  if (graph.use_count() != 1) return std::unexpected(std::string(refusal));
  tessel::graph::engine::set_graph_instructions(graph, text);
  return {};
}

}  // namespace

std::expected<Graph, std::string> build_code_tree_rev(const std::string& revision,
                                                      const std::optional<fs::path>& repo_root,
                                                      const TreeBuildRequest& options) {
  auto root = repository_root(repo_root, options.source);
  if (!root) return std::unexpected(std::move(root.error()));
  // Resolving comes before any directory is created, so a bad name fails early, and it refuses
  // names starting with '-', which the export relies on. The commit id itself goes into the
  // provenance text; the export is given the name.
  auto commit = resolve_revision(*root, revision);
  if (!commit) return std::unexpected(std::move(commit.error()));

  // This handle has to live until the build is done, because the snapshot directory lies inside
  // the directory it owns.
  auto temp = private_temp_directory("tessel-rev-");
  if (!temp) return std::unexpected(std::move(temp.error()));
  const fs::path snapshot_dir = snapshot_path((*temp)->path(), *root);
  if (auto created = create_snapshot_directory(snapshot_dir); !created) return std::unexpected(created.error());

  auto graph = build_revision_snapshot(*root, revision, snapshot_dir, options);
  if (!graph) return std::unexpected(std::move(graph.error()));
  const std::string provenance = single_revision_provenance(ResolvedRevision{revision, *commit}, *root);
  if (auto stamped = set_provenance(*graph, provenance, "graph not uniquely owned when stamping rev provenance");
      !stamped) {
    return std::unexpected(std::move(stamped.error()));
  }
  return std::move(*graph);
}

std::expected<Graph, std::string> build_code_tree_revs(std::span<const std::string> revisions,
                                                       const std::optional<fs::path>& repo_root,
                                                       const TreeBuildRequest& options) {
  if (revisions.empty()) return std::unexpected(std::string("build_code_tree_revs requires at least one revision"));
  // Repeats have to go before the loop: a name handled twice would be recorded twice, and its
  // nodes would list it twice in `revs`.
  const std::vector<std::string> unique = dedup_revisions(revisions);
  auto root = repository_root(repo_root, options.source);
  if (!root) return std::unexpected(std::move(root.error()));

  auto temp = private_temp_directory("tessel-revs-");
  if (!temp) return std::unexpected(std::move(temp.error()));
  // Computed once, so every revision is exported to the same place and each build sees the same
  // source path.
  const fs::path snapshot_dir = snapshot_path((*temp)->path(), *root);

  RevisionTables tables;
  std::vector<ResolvedRevision> resolved;
  Graph merged;
  for (const std::string& revision : unique) {
    // Names are resolved one by one, so an unknown third name is reported after the first two
    // revisions were built, and their merged graph is dropped.
    auto commit = resolve_revision(*root, revision);
    if (!commit) return std::unexpected(std::move(commit.error()));
    resolved.push_back(ResolvedRevision{revision, std::move(*commit)});

    // One snapshot on disk at a time: the previous revision's tree goes before the next is exported.
    std::error_code error;
    // `symlink_status` looks at the entry itself instead of following a link. The value it leaves
    // in `error` is not used; `remove_all` sets it anew before the check.
    if (fs::exists(fs::symlink_status(snapshot_dir, error))) {
      fs::remove_all(snapshot_dir, error);
      if (error) return std::unexpected("could not clear snapshot dir: " + error.message());
    }
    if (auto created = create_snapshot_directory(snapshot_dir); !created) return std::unexpected(created.error());

    auto graph = build_revision_snapshot(*root, revision, snapshot_dir, options);
    if (!graph) return std::unexpected(std::move(graph.error()));
    const BuildClock::time_point record_started = BuildClock::now();
    // Recording has to come before the fold and read this revision's own graph. The merged graph
    // also holds entities of earlier revisions, which would then be listed under this one.
    record_revision_entities(**graph, revision, tables);
    if (timing_enabled(options.verbose)) write_timing("revision record", record_started);
    // The first graph is taken over whole, so a request for one revision never reaches the fold.
    if (!merged) {
      merged = std::move(*graph);
      continue;
    }
    if (merged.use_count() != 1) return std::unexpected(std::string("accumulator not uniquely owned during merge"));
    const BuildClock::time_point fold_started = BuildClock::now();
    // Passing the accumulator first makes this revision the update, so the loop must run from
    // oldest to newest for the newest values to win.
    auto folded = tessel::graph::engine::extend_guarded(*merged, **graph, "update");
    if (!folded) return std::unexpected(std::move(folded.error()));
    if (timing_enabled(options.verbose)) write_timing("revision fold", fold_started);
  }

  // Needed besides the check in the loop, which is skipped when there is one revision; stamping
  // writes to the graph in place.
  if (merged.use_count() != 1) {
    return std::unexpected(std::string("merged graph not uniquely owned when stamping revs"));
  }
  const BuildClock::time_point stamp_started = BuildClock::now();
  stamp_revisions(*merged, tables);
  if (timing_enabled(options.verbose)) write_timing("revision stamps", stamp_started);
  if (auto stamped = set_provenance(merged, multi_revision_provenance(resolved, *root),
                                    "graph not uniquely owned when stamping multi-rev provenance");
      !stamped) {
    return std::unexpected(std::move(stamped.error()));
  }
  return merged;
}

}  // namespace vantrel::ingest::rev
