#include "vault/vault_config.hpp"

#include <system_error>

namespace vantrel::ingest::vault {

std::string_view vault_dialect_name(VaultDialect dialect) {
  switch (dialect) {
    case VaultDialect::okf:
      return "okf";
    case VaultDialect::loose:
      return "loose";
    case VaultDialect::obsidian:
      return "obsidian";
  }
  return "loose";
}

std::optional<VaultDialect> vault_dialect_from_name(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lowered == "okf") return VaultDialect::okf;
  if (lowered == "loose") return VaultDialect::loose;
  if (lowered == "obsidian") return VaultDialect::obsidian;
  return std::nullopt;
}

VaultConfig vault_options_for_dialect(VaultDialect dialect) {
  VaultConfig config;
  const bool obsidian = dialect == VaultDialect::obsidian;
  config.hubs["tags"] = HubSpec{"Tag", "TAGGED", obsidian};
  if (obsidian) {
    config.fallback_label = "Note";
    config.ignored_keys = {"cssclasses"};
    config.folder_index_files = false;
    config.log_files_apart = false;
    config.metadata_type_label = false;
    config.folder_label = config.ids_from_front_matter = true;
    config.link_properties = config.embed_edges = config.typed_links = true;
    config.inline_tag_scan = config.front_matter_links = config.property_concepts = true;
    config.folder_note_detection = config.date_values = config.attachments = true;
    config.reserved_key_checks = config.path_warnings = true;
    config.keep_structured_values = true;
    config.require_front_matter = false;
    config.keep_body = true;
  }
  config.wikilinks = dialect != VaultDialect::okf;
  config.dialect = dialect;
  return config;
}

VaultConfig load_vault_config_for_dialect(const std::filesystem::path& root, const VaultConfig& options,
                                          std::vector<std::string>& warnings) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(root / ".tessel" / "vault.yaml", error);
  if (!error && std::filesystem::is_regular_file(status)) {
    if (options.dialect == VaultDialect::obsidian) {
      warnings.push_back("`.tessel/vault.yaml` is not applied by this build; the obsidian preset is used as it is");
    } else {
      warnings.push_back("`.tessel/vault.yaml` is a vault declaration and is ignored under the `" +
                         std::string(vault_dialect_name(options.dialect)) +
                         "` dialect; build with dialect=\"obsidian\" to apply it");
    }
  }
  return options;
}

std::optional<std::filesystem::path> vault_graph_cache_path(const VaultCacheSetting& setting,
                                                            const std::filesystem::path& root) {
  if (std::holds_alternative<VaultCacheOff>(setting)) return std::nullopt;
  if (const auto* path = std::get_if<std::filesystem::path>(&setting)) return *path;
  return root / ".tessel" / "graph.tsl";
}

}  // namespace vantrel::ingest::vault
