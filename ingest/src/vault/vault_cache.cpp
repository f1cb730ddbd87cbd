/*
 * Serves a vault's graph from one saved file while that file still matches the directory, and
 * otherwise builds the graph and saves it again. open_or_build_vault_graph tests the file, then
 * its stamp, then a fingerprint of the vault as it is now, and a miss at any step goes to
 * rebuild_vault_graph. A rebuild carries embeddings over, computes the declared ones and saves
 * last, through save_vault_graph_cache. Trouble with reading or writing the cache leads to a build
 * or a warning, while a failed configuration, walk or build is returned as the error.
 */
#include "vault/vault_cache.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <variant>

#include "graph/dir_graph/graph_reads.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/schema/graph_config.hpp"
#include "vault/bundle_walk.hpp"
#include "vault/vault_provenance.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;
namespace engine = tessel::graph::engine;

std::string not_written(const fs::path& cache_path, std::string_view why) {
  return "the graph cache at `" + cache_path.string() + "` was not written (" + std::string(why) +
         "); this open rebuilt the directory and the next one will too";
}

// The directory the cache goes into, made when missing; never through a symbolic link, so a vault cannot
// point the server's writes at a place of its choosing.
std::optional<std::string> prepare_cache_directory(const fs::path& directory) {
  // A bare file name such as `graph.tsl` has an empty parent path: the working directory, with
  // nothing to make or check.
  if (directory.empty()) return std::nullopt;
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return error.message();
  // lstat describes the entry itself. With stat, a link to a directory would look like a plain
  // directory and pass both checks below.
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0) return std::string(std::strerror(errno));
  if (S_ISLNK(info.st_mode)) return "its directory is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "its directory is not a directory";
  return std::nullopt;
}

// The cached graph still stands for this vault under `dialect` when its stamp names the canonical root, this
// build version, the dialect and the options a build would use now.
std::optional<VaultDialect> cached_dialect(const tessel::graph::dir_graph::DirGraph& cached, const fs::path& root,
                                           std::optional<VaultDialect> requested, const VaultOpenOptions& open) {
  const auto stamp = tessel::graph::dir_graph::graph_source_stamp(cached);
  std::error_code error;
  // The canonical form makes `vault` and `vault/../vault` compare equal. A root that cannot be
  // resolved counts as a miss, not as an error.
  const fs::path canonical = fs::canonical(root, error);
  if (error || stamp.root != canonical.string()) return std::nullopt;
  if (stamp.build_version != tessel::graph::dir_graph::kLibraryVersion) return std::nullopt;
  if (!stamp.dialect) return std::nullopt;
  const auto dialect = vault_dialect_from_name(*stamp.dialect);
  // With no dialect requested, any known one in the stamp is accepted. This has to be settled
  // before the next check, which works out the options for that dialect.
  if (!dialect || (requested && *requested != *dialect)) return std::nullopt;
  if (stamp.options != vault_source_options(vault_build_options_from_open(open, *dialect))) return std::nullopt;
  return dialect;
}

// The fingerprint of the vault as it is now under `dialect`.
std::expected<std::uint64_t, std::string> fingerprint_vault_directory(const fs::path& root, VaultDialect dialect,
                                                                      const VaultOpenOptions& open) {
  // Warnings gathered while loading the configuration are dropped, since the caller wants only the
  // number.
  std::vector<std::string> ignored;
  auto config = load_vault_config_for_dialect(root, vault_build_options_from_open(open, dialect), ignored);
  if (!config) return std::unexpected(std::move(config.error()));
  auto walk = walk_bundle(root, *config);
  if (!walk) return std::unexpected(std::move(walk.error()));
  return vault_fingerprint(root, *walk, dialect);
}

}  // namespace

// `previous` is borrowed and read only while embeddings are carried over, so it has to stay alive
// for the length of this call; null means that nothing is carried.
std::expected<VaultOpen, std::string> rebuild_vault_graph(const fs::path& root, VaultDialect dialect,
                                                          const std::optional<fs::path>& cache_path, unsigned threads,
                                                          const tessel::graph::dir_graph::DirGraph* previous,
                                                          const VaultOpenOptions& open,
                                                          tessel::graph::embeddings::TextEmbedder* embedder) {
  auto built = build_vault_graph(root, vault_build_options_from_open(open, dialect), threads);
  if (!built) return std::unexpected(std::move(built.error()));
  // The build made the graph and holds its only handle, so the vectors go straight into it.
  CarriedEmbeddings carried;
  // Carrying comes before run_embed_targets, which can then leave unchanged texts alone; in the
  // other order every text would be embedded again.
  if (previous != nullptr && built->graph) carried = carry_over_embeddings(*built->graph, *previous);
  std::vector<EmbedTargetOutcome> embedded;
  if (built->graph) embedded = run_embed_targets(*built, embedder);
  // The save comes after both embedding steps so that the file holds their vectors. A failed save
  // only adds a warning, and the caller still gets the graph.
  if (cache_path) {
    if (auto warning = save_vault_graph_cache(built->graph, *cache_path)) built->report.warnings.push_back(*warning);
  }
  return VaultOpen{std::move(built->graph), std::move(built->report), carried, std::move(embedded)};
}

std::optional<VaultDialect> vault_graph_dialect(const tessel::graph::engine::Graph& graph) {
  if (!graph) return std::nullopt;
  const auto dialect = tessel::graph::dir_graph::graph_source_stamp(*graph).dialect;
  if (!dialect) return std::nullopt;
  return vault_dialect_from_name(*dialect);
}

std::optional<std::string> save_vault_graph_cache(tessel::graph::engine::Graph& graph, const fs::path& cache_path) {
  // The directory is prepared before the lock is asked for, because the lock file is made beside
  // the cache file.
  if (auto refused = prepare_cache_directory(cache_path.parent_path())) return not_written(cache_path, *refused);
  // The zero wait means a lock held elsewhere gives a warning at once instead of stalling the
  // open.
  auto lock = engine::acquire_writer_lock(cache_path, std::chrono::nanoseconds{0}, std::string("vault graph cache"));
  if (auto* busy = std::get_if<engine::WriterLockBusy>(&lock)) {
    return "the graph cache at `" + cache_path.string() + "` is held by another process, so it was not rewritten (" +
           busy->error.message + ")";
  }
  // The lock refuses a lock file the vault planted as a link or a special file, which leaves the cache unwritten.
  if (auto* failed = std::get_if<engine::IoError>(&lock)) {
    return not_written(cache_path, "could not take its writer lock `" + cache_path.filename().string() +
                                       ".lock`: " + failed->message);
  }
  // The held lock covers the save, which then takes no second one.
  auto saved = engine::save_graph(graph, cache_path);
  // Both failure alternatives have returned above, so the guard is the one left; std::get would
  // throw on another. Releasing before the result is tested frees the lock whether or not the save
  // worked.
  std::get<engine::WriterLockGuard>(lock).release();
  if (!saved) return not_written(cache_path, saved.error());
  return std::nullopt;
}

std::expected<VaultOpen, std::string> open_or_build_vault_graph(const fs::path& root,
                                                                std::optional<VaultDialect> requested,
                                                                const std::optional<fs::path>& cache_path,
                                                                unsigned threads, const VaultOpenOptions& open,
                                                                tessel::graph::embeddings::TextEmbedder* embedder) {
  // Used when no cached graph decides the dialect. For example, with none requested and the cache
  // file deleted, an obsidian vault is built as okf; with the file in place and a note changed,
  // the last line rebuilds it as obsidian.
  const VaultDialect fresh = requested.value_or(VaultDialect::okf);
  if (!cache_path) return rebuild_vault_graph(root, fresh, std::nullopt, threads, nullptr, open, embedder);
  std::error_code error;
  // symlink_status does not follow links, so a link at the cache path is treated like a missing
  // file and is not loaded. A failed status call ends here too.
  if (!fs::is_regular_file(fs::symlink_status(*cache_path, error))) {
    return rebuild_vault_graph(root, fresh, cache_path, threads, nullptr, open, embedder);
  }
  auto cached = engine::load_graph_file(*cache_path);
  if (!cached) return rebuild_vault_graph(root, fresh, cache_path, threads, nullptr, open, embedder);
  const auto dialect = cached_dialect(**cached, root, requested, open);
  // A graph whose stamp does not match is not handed on as `previous`, so none of its embeddings
  // reach the new graph.
  if (!dialect) return rebuild_vault_graph(root, fresh, cache_path, threads, nullptr, open, embedder);
  // The fingerprint needs a walk of the vault, so it comes after the cheaper stamp checks. Its
  // failure ends the open instead of falling back to a build.
  auto fingerprint = fingerprint_vault_directory(root, *dialect, open);
  if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
  if (tessel::graph::dir_graph::graph_source_stamp(**cached).fingerprint == *fingerprint) {
    // The warnings are read first because the next line moves the graph out of `cached`.
    auto warnings = tessel::graph::dir_graph::graph_build_diagnostics(**cached, kVaultBuildWarningKind);
    return VaultOpen{std::move(*cached), std::nullopt, {}, {}, std::move(warnings)};
  }
  // Only the files have changed here, so the old graph is passed on for its embeddings. `cached`
  // still owns it until the call returns.
  return rebuild_vault_graph(root, *dialect, cache_path, threads, cached->get(), open, embedder);
}

}  // namespace vantrel::ingest::vault
