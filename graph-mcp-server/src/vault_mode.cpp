#include "vault_mode.hpp"

#include <system_error>

#include "server/support/logging.hpp"
#include "vault/vault_build.hpp"
#include "watch_mode.hpp"

namespace tessel::mcp {
namespace {

namespace fs = std::filesystem;

// The vault build's own outputs inside `.tessel`: the cache file, its lock files, its temporary siblings and
// the export manifest. Their writes must not call for a rebuild.
bool is_vault_build_output(const fs::path& relative) {
  auto part = relative.begin();
  if (part == relative.end() || *part != ".tessel") return false;
  ++part;
  if (part == relative.end()) return false;
  const std::string name = part->string();
  if (++part != relative.end()) return false;
  return name == "graph.tsl" || name == "graph.tsl.lock" || name == "graph.tsl.lock-owner" ||
         name.starts_with("graph.tsl.tmp.") || name == "export-manifest.json";
}

}  // namespace

bool vault_change_filter(const fs::path& root, const fs::path& changed) {
  const fs::path relative = changed.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return false;
  if (relative == ".") return true;
  if (*relative.begin() == ".tessel") return !is_vault_build_output(relative);
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (!name.empty() && name.front() == '.' && name != ".") return false;
  }
  return true;
}

std::shared_ptr<const tools::WorkspaceGraphHooks> vault_graph_hooks(std::shared_ptr<tools::VaultReportSlot> reports) {
  auto hooks = std::make_shared<tools::WorkspaceGraphHooks>();
  hooks->build = [reports = std::move(reports)](const tools::WorkspaceBuildRequest& request) -> std::expected<tools::WorkspaceBuild, std::string> {
    using vantrel::ingest::vault::VaultDialect;
    auto built = vantrel::ingest::vault::build_vault_graph(
        request.root, vantrel::ingest::vault::vault_options_for_dialect(VaultDialect::okf), 0);
    if (!built) return std::unexpected(std::move(built.error()));
    ferrule::log::emit(ferrule::log::Level::info, "vault", "vault built from its notes",
                       {{"root", request.root.string()}, {"notes", std::to_string(built->report.concepts)}});
    for (const std::string& error : built->report.errors) {
      ferrule::log::emit(ferrule::log::Level::warn, "vault", "vault build", {{"error", error}});
    }
    for (const std::string& warning : built->report.warnings) {
      ferrule::log::emit(ferrule::log::Level::warn, "vault", "vault build", {{"warning", warning}});
    }
    {
      std::lock_guard lock(reports->mutex);
      reports->report = built->report;
    }
    return tools::WorkspaceBuild{std::nullopt, std::move(built->graph)};
  };
  hooks->relevant = [](const fs::path&, tools::WorkspaceKind) { return true; };
  return hooks;
}

std::expected<fs::path, std::string> start_vault_mode(const fs::path& directory,
                                                      const std::optional<std::string>& cache_setting,
                                                      tools::ServedGraphState& state,
                                                      std::shared_ptr<tools::VaultReportSlot> reports) {
  // This build keeps no cached vault graph: it neither reads one nor writes into the vault. A cache path the
  // operator names would be a promise the server does not keep.
  if (cache_setting && *cache_setting != "none") {
    return std::unexpected("--vault-cache: the cached vault graph is not available in this build; pass "
                           "--vault-cache none or leave the option out");
  }
  return start_directory_mode("--vault", directory, state, [&reports](const fs::path& canonical) {
    auto hooks = std::make_shared<tools::WorkspaceGraphHooks>(*vault_graph_hooks(reports));
    hooks->relevant = [canonical](const fs::path& changed, tools::WorkspaceKind) {
      return vault_change_filter(canonical, changed);
    };
    return std::shared_ptr<const tools::WorkspaceGraphHooks>(std::move(hooks));
  });
}

}  // namespace tessel::mcp
