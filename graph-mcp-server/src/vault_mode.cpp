#include "vault_mode.hpp"

#include <atomic>
#include <mutex>
#include <system_error>

#include "server/support/logging.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_cache.hpp"
#include "vault/vault_provenance.hpp"
#include "watch_mode.hpp"

namespace tessel::mcp {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool vault_change_filter(const fs::path& root, const fs::path& changed) {
  const fs::path relative = changed.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return false;
  if (relative == ".") return true;
  // The build's own directory changes as the cache is written into it; only what stands in it can count.
  if (relative == ".tessel") return false;
  if (*relative.begin() == ".tessel") return !vantrel::ingest::vault::is_vault_cache_artifact(relative);
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (!name.empty() && name.front() == '.' && name != ".") return false;
  }
  return true;
}

void log_vault_embed_targets(const vantrel::ingest::vault::VaultBuildReport& report,
                             const std::vector<vantrel::ingest::vault::EmbedTargetOutcome>& outcomes,
                             bool embedder_bound) {
  if (report.embed_targets.empty()) return;
  if (!embedder_bound) {
    ferrule::log::emit(ferrule::log::Level::warn, "vault",
                       ".tessel/vault.yaml declares embed targets but no embedder is bound (extensions.embedder + "
                       "trust.allow_embedder) \u2014 no vectors were computed",
                       {{"targets", std::to_string(report.embed_targets.size())}});
    return;
  }
  for (const auto& outcome : outcomes) {
    if (outcome.embedded) {
      ferrule::log::emit(ferrule::log::Level::info, "vault", "vault embed target",
                         {{"label", outcome.type},
                          {"property", outcome.column},
                          {"embedded", std::to_string(*outcome.embedded)}});
    } else {
      ferrule::log::emit(ferrule::log::Level::warn, "vault", "vault embed target failed",
                         {{"label", outcome.type}, {"property", outcome.column}, {"error", outcome.embedded.error()}});
    }
  }
}

std::shared_ptr<const tools::WorkspaceGraphHooks> vault_graph_hooks(
    std::shared_ptr<tools::VaultReportSlot> reports, std::optional<fs::path> cache_path,
    vantrel::ingest::vault::VaultOpenOptions open, std::shared_ptr<graph::engine::EmbedderHolder> embedder) {
  auto hooks = std::make_shared<tools::WorkspaceGraphHooks>();
  // Until a first graph is served it may be the cached one; every call after that follows an edit or
  // `rebuild_graph`, so it builds from the notes and rewrites the cache.
  auto first = std::make_shared<std::atomic<bool>>(true);
  // The dialect is a boot fact: the one of the graph first served (a cached graph keeps the dialect it was
  // built under), so that a rebuild after an edit applies the same declarations instead of dropping them.
  auto dialect = std::make_shared<std::atomic<vantrel::ingest::vault::VaultDialect>>(vantrel::ingest::vault::VaultDialect::okf);
  // The graph last handed out: a rebuild carries its vectors into the new graph, so that only what changed
  // costs embedding work again.
  struct LastGraph {
    std::mutex mutex;
    graph::engine::Graph graph;
  };
  auto last = std::make_shared<LastGraph>();
  hooks->build = [reports = std::move(reports), cache_path = std::move(cache_path), open = std::move(open), first,
                  dialect, last, embedder = std::move(embedder)](
                     const tools::WorkspaceBuildRequest& request) -> std::expected<tools::WorkspaceBuild, std::string> {
    namespace vault = vantrel::ingest::vault;
    // The model is taken out of the holder for this call only; the holder keeps no lock while it embeds.
    std::shared_ptr<graph::engine::TextEmbedder> model;
    if (embedder) {
      if (auto held = embedder->get()) model = std::move(*held);
    }
    std::expected<vault::VaultOpen, std::string> opened;
    const bool opening = first->exchange(false);
    if (opening) {
      opened = vault::open_or_build_vault_graph(request.root, std::nullopt, cache_path, 0, open, model.get());
      if (opened) dialect->store(vault::vault_graph_dialect(opened->graph).value_or(vault::VaultDialect::okf));
    } else {
      graph::engine::Graph previous;
      {
        std::lock_guard lock(last->mutex);
        previous = last->graph;
      }
      opened = vault::rebuild_vault_graph(request.root, dialect->load(), cache_path, 0, previous.get(), open,
                                          model.get());
      if (opened && opened->carried.stores > 0) {
        ferrule::log::emit(ferrule::log::Level::debug, "vault", "vault rebuild carried embeddings",
                           {{"stores", std::to_string(opened->carried.stores)},
                            {"vectors", std::to_string(opened->carried.vectors)},
                            {"skipped", std::to_string(opened->carried.skipped)}});
      }
      if (opened && opened->report) log_vault_embed_targets(*opened->report, opened->embedded, model != nullptr);
    }
    if (!opened) {
      // Until a graph is served, the next call may still find it in the cache.
      if (opening) first->store(true);
      return std::unexpected(std::move(opened.error()));
    }
    {
      std::lock_guard lock(last->mutex);
      last->graph = opened->graph;
    }
    if (!opened->report) {
      ferrule::log::emit(ferrule::log::Level::info, "vault", "vault served from its cached graph (nothing under the root has changed)",
                         {{"root", request.root.string()}, {"cache", cache_path ? cache_path->string() : ""}});
      for (const std::string& warning : opened->cached_warnings) {
        ferrule::log::emit(ferrule::log::Level::warn, "vault", "vault build", {{"warning", warning}});
      }
    } else {
      ferrule::log::emit(ferrule::log::Level::info, "vault", "vault built from its notes",
                         {{"root", request.root.string()}, {"notes", std::to_string(opened->report->concepts)}});
      for (const std::string& error : opened->report->errors) {
        ferrule::log::emit(ferrule::log::Level::warn, "vault", "vault build", {{"error", error}});
      }
      for (const std::string& warning : opened->report->warnings) {
        ferrule::log::emit(ferrule::log::Level::warn, "vault", "vault build", {{"warning", warning}});
      }
    }
    {
      std::lock_guard lock(reports->mutex);
      reports->report = std::move(opened->report);
    }
    return tools::WorkspaceBuild{std::nullopt, std::move(opened->graph)};
  };
  hooks->relevant = [](const fs::path&, tools::WorkspaceKind) { return true; };
  return hooks;
}

std::expected<fs::path, std::string> start_vault_mode(const fs::path& directory,
                                                      const std::optional<std::string>& cache_setting,
                                                      tools::ServedGraphState& state,
                                                      std::shared_ptr<tools::VaultReportSlot> reports) {
  namespace vault = vantrel::ingest::vault;
  vault::VaultCacheSetting setting = vault::VaultCacheDefault{};
  if (cache_setting) {
    if (*cache_setting == "none") setting = vault::VaultCacheOff{};
    else setting = fs::path(*cache_setting);
  }
  // The embedder the manifest registered (none when it names none) was bound to the state's engine before
  // this mode starts, so that the first build computes the embed targets too.
  return start_directory_mode("--vault", directory, state, [&reports, &setting, &state](const fs::path& canonical) {
    auto hooks = std::make_shared<tools::WorkspaceGraphHooks>(
        *vault_graph_hooks(reports, vantrel::ingest::vault::vault_graph_cache_path(setting, canonical), {},
                           state.engine().embedder()));
    hooks->relevant = [canonical](const fs::path& changed, tools::WorkspaceKind) {
      return vault_change_filter(canonical, changed);
    };
    return std::shared_ptr<const tools::WorkspaceGraphHooks>(std::move(hooks));
  });
}

}  // namespace tessel::mcp
