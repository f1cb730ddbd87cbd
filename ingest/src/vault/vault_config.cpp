/*
 * Puts together the VaultConfig of a build in layers, where a later layer wins over an earlier
 * one. A profile gives the base, vault_build_options sets the dialect on it,
 * vault_build_options_from_open lays the opener's settings over that, and
 * load_vault_config_for_dialect applies the vault's declaration last, under obsidian only. The
 * rest maps dialects to and from their names and a cache setting to a path.
 */
#include "vault/vault_config.hpp"

#include "vault/vault_declaration.hpp"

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
  // Reached only by a value outside the three enumerators, which is then named like the default
  // dialect of VaultConfig.
  return "loose";
}

std::optional<VaultDialect> vault_dialect_from_name(std::string_view name) {
  std::string lowered(name);
  // Only the bytes 'A' to 'Z' change, whatever the locale: 'O' is 79 - 65 + 97 = 111, 'o'. Blanks
  // are not trimmed, so " okf" names no dialect.
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lowered == "okf") return VaultDialect::okf;
  if (lowered == "loose") return VaultDialect::loose;
  if (lowered == "obsidian") return VaultDialect::obsidian;
  return std::nullopt;
}

// Everything but the hubs comes from the member defaults of VaultConfig, so a changed default
// there changes the okf and loose builds, and obsidian where its profile does not set the field.
VaultConfig base_vault_profile() {
  VaultConfig config;
  config.hubs = default_vault_hubs(false);
  return config;
}

VaultConfig obsidian_vault_profile() {
  VaultConfig config = base_vault_profile();
  // Replaces the base hubs as a whole; the two tables are not merged.
  config.hubs = default_vault_hubs(true);
  config.note_label = "Note";
  config.dropped_front_matter_keys = {"cssclasses"};
  config.index_md_folder_notes = false;
  config.set_aside_log_md = false;
  config.label_from_metadata_type = false;
  config.folder_labels = config.stem_ids = true;
  config.body_wikilinks = true;
  config.link_properties = config.typed_embeds = config.link_attribute_blocks = true;
  config.inline_tag_scan = config.parent_links = config.property_concepts = true;
  config.match_folder_notes = config.coerce_front_matter_date = config.collect_attachments = true;
  config.check_reserved_keys = config.check_link_paths = true;
  config.keep_structured_values = true;
  config.require_frontmatter = false;
  config.with_body = true;
  return config;
}

VaultConfig vault_build_options(VaultDialect dialect) {
  VaultConfig config = dialect == VaultDialect::obsidian ? obsidian_vault_profile() : base_vault_profile();
  // Reading wikilinks in bodies is the one thing the okf and loose options differ in.
  config.body_wikilinks = dialect != VaultDialect::okf;
  // The profiles leave `dialect` at its default, loose, even the obsidian one. Without this line
  // load_vault_config_for_dialect would not read an obsidian vault's declaration.
  config.dialect = dialect;
  return config;
}

VaultConfig vault_build_options_from_open(const VaultOpenOptions& open, VaultDialect dialect) {
  VaultConfig config = vault_build_options(dialect);
  if (open.profile) {
    // The given profile replaces the dialect's whole, its wikilink switch and its two defaults included; what
    // is the caller's and not the profile's is set below.
    config = *open.profile;
    // A profile taken from an earlier load may hold that vault's declaration. The load sets a new
    // one only when it finds one, so the old one would otherwise stay.
    config.declaration.reset();
    config.dialect = dialect;
  }
  if (open.require_frontmatter) config.require_frontmatter = *open.require_frontmatter;
  // These two are not optional and overwrite a given profile even when the opener left them alone:
  // a profile with `respect_skip` false ends up true under default open options.
  config.respect_skip = open.respect_skip;
  config.extra_skip_dirs = open.skip_dirs;
  if (open.with_body) config.with_body = *open.with_body;
  return config;
}

namespace {

// A declared setting replaces the profile's; declared entries of the tables replace the profile's entries of the
// same key and leave the others (a vault that declares a `topics` hub keeps the `tags` hub).
void apply_vault_declaration(const VaultDeclaration& declared, VaultConfig& config) {
  if (declared.default_label) config.default_label = declared.default_label;
  if (declared.body) config.body_property = *declared.body;
  // The declared list replaces the profile's `skip_dirs`; the caller's directories are kept apart
  // in `extra_skip_dirs` and stay.
  if (declared.skip_dirs) config.skip_dirs = *declared.skip_dirs;
  if (declared.folder_note_edge) config.folder_note_edge = *declared.folder_note_edge;
  if (declared.structure) config.structure = declared.structure;
  // Assigned both ways, so declaring another rung than folder also turns off a switch the profile
  // had on.
  if (declared.label_from) config.label_from_folder = *declared.label_from == LabelRung::folder;
  if (declared.folder_note_direction) {
    config.parent_to_child = *declared.folder_note_direction == FolderNoteDirection::parent_to_child;
  }
  // An entry is replaced whole, not field by field. In the same way, if the profile gives an edge
  // type two default properties and the declaration gives it one, only that one remains.
  for (const auto& [key, hub] : declared.hubs) config.hubs.insert_or_assign(key, hub);
  for (const auto& [key, rule] : declared.tag_labels) config.tag_labels.insert_or_assign(key, rule);
  for (const auto& [key, edge] : declared.heading_edges) config.heading_edges.insert_or_assign(key, edge);
  for (const auto& [key, defaults] : declared.edge_defaults) config.edge_defaults.insert_or_assign(key, defaults);
}

}  // namespace

std::expected<VaultConfig, std::string> load_vault_config_for_dialect(const std::filesystem::path& root,
                                                                      const VaultConfig& options,
                                                                      std::vector<std::string>& warnings) {
  VaultConfig config = options;
  if (options.dialect == VaultDialect::obsidian) {
    auto declared = read_vault_declaration(root);
    if (!declared) return std::unexpected(std::move(declared.error()));
    // No declaration is not a fault: the options are returned as they came.
    if (*declared) {
      apply_vault_declaration(**declared, config);
      // The move has to follow apply_vault_declaration, which still reads the declaration. Copies
      // of the configuration then share this one constant object.
      config.declaration = std::make_shared<const VaultDeclaration>(std::move(**declared));
    }
    return config;
  }
  std::error_code error;
  // A missing file, or a link in its place, gives no warning, and the build goes on in either
  // case.
  const auto status = std::filesystem::symlink_status(vault_declaration_path(root), error);
  if (!error && std::filesystem::is_regular_file(status)) {
    warnings.push_back("`.tessel/vault.yaml` is a vault declaration and is ignored under the `" +
                       std::string(vault_dialect_name(options.dialect)) +
                       "` dialect; build with dialect=\"obsidian\" to apply it");
  }
  return config;
}

std::optional<std::filesystem::path> vault_graph_cache_path(const VaultCacheSetting& setting,
                                                            const std::filesystem::path& root) {
  // No path is what open_or_build_vault_graph takes as always build and write nothing.
  if (std::holds_alternative<VaultCacheOff>(setting)) return std::nullopt;
  // A given path is not joined to `root`, so a relative one counts from the working directory. The
  // default for root `/notes` is `/notes/.tessel/graph.tsl`.
  if (const auto* path = std::get_if<std::filesystem::path>(&setting)) return *path;
  return root / ".tessel" / "graph.tsl";
}

}  // namespace vantrel::ingest::vault
