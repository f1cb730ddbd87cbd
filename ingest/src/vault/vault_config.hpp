#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "vault/structure_declaration.hpp"

// The vault configuration: everything the three dialects do differently, as switches and tables of one record
// that the note parser, link extraction and the vault build read and never test the dialect themselves.
namespace vantrel::ingest::vault {

enum class VaultDialect { okf = 0, loose = 1, obsidian = 2 };

std::string_view vault_dialect_name(VaultDialect dialect);
// ASCII letters compare without case; any other text, the empty one included, names no dialect.
std::optional<VaultDialect> vault_dialect_from_name(std::string_view name);

struct HubSpec {
  std::string label;
  std::string edge;
  bool case_insensitive = false;
  friend bool operator==(const HubSpec&, const HubSpec&) = default;
};

// Tags under a prefix become labels of their notes and edges to their hubs.
struct TagLabelRule {
  std::string prefix;  // the pattern without its final '*': "intent/"
  std::string label;
  std::string edge;    // UPPER_SNAKE
  friend bool operator==(const TagLabelRule&, const TagLabelRule&) = default;
};

struct VaultDeclaration;

struct VaultConfig {
  std::string note_label = "Concept";
  std::string folder_note_edge = "CHILD_OF";
  std::string body_property = "body";
  std::vector<std::string> skip_dirs;
  std::optional<std::string> default_label;
  std::optional<StructureSection> structure;  // when declared, links also carry their labels
  std::vector<std::string> dropped_front_matter_keys;
  std::map<std::string, HubSpec> hubs;
  std::map<std::string, TagLabelRule> tag_labels;  // keyed by the pattern ("intent/*")
  std::map<std::string, std::string> heading_edges;  // heading key -> edge type
  // edge type -> its default properties by name
  std::map<std::string, std::vector<std::pair<std::string, tessel::datatypes::Value>>> edge_defaults;

  bool index_md_folder_notes = true;
  bool set_aside_log_md = true;
  bool label_from_folder = false;
  bool label_from_metadata_type = true;
  bool folder_labels = false;
  bool stem_ids = false;
  bool inline_tag_scan = false;
  bool parent_links = false;
  bool match_folder_notes = false;
  bool coerce_front_matter_date = false;
  bool check_reserved_keys = false;
  bool body_wikilinks = false;
  bool link_properties = false;
  bool typed_embeds = false;
  bool link_attribute_blocks = false;
  bool collect_attachments = false;
  bool check_link_paths = false;
  bool property_concepts = false;
  bool parent_to_child = false;
  // List and map front-matter values stay lists and maps in the node rows; otherwise their tagged JSON text.
  bool keep_structured_values = false;

  std::vector<std::string> extra_skip_dirs;  // given by the caller, tested before `skip_dirs`
  bool require_frontmatter = true;
  bool respect_skip = true;
  bool with_body = false;
  VaultDialect dialect = VaultDialect::loose;

  // The vault's declaration, read under the obsidian dialect only; its sections that are not settings of the
  // build above (types, indexes, text indexes, ontology, embeddings, export tables) are read from here.
  std::shared_ptr<const VaultDeclaration> declaration;
};

// The profile of the okf and loose dialects, and that of obsidian: the switches and tables of a build, with
// the defaults of `require_frontmatter` and `with_body`; wikilinks in bodies are read under obsidian only.
VaultConfig base_vault_profile();
VaultConfig obsidian_vault_profile();

// The build options of a dialect: its profile, with wikilinks in bodies read under every dialect but okf, no
// caller skip directories, and `kg_skip` honoured.
VaultConfig vault_build_options(VaultDialect dialect);

// What the opener of a vault asks for beside the dialect.
struct VaultOpenOptions {
  std::vector<std::string> skip_dirs;  // tested before the declared ones
  std::optional<VaultConfig> profile;  // replaces the dialect's profile, defaults included
  bool respect_skip = true;
  std::optional<bool> require_frontmatter;  // none: the profile's default
  std::optional<bool> with_body;            // none: the profile's default
};

// The build options of an open: the dialect's options, or the given profile in their place, with the opener's
// settings over them. The dialect stays the given one.
VaultConfig vault_build_options_from_open(const VaultOpenOptions& open, VaultDialect dialect);

// The configuration of one build: the options, with the vault's declaration applied under the obsidian dialect
// (its fault ends the build); under the other two a declaration file is ignored with a warning appended to
// `warnings`.
std::expected<VaultConfig, std::string> load_vault_config_for_dialect(const std::filesystem::path& root,
                                                                      const VaultConfig& options,
                                                                      std::vector<std::string>& warnings);

// Where a vault's built graph is cached: the default place, nowhere, or a given path.
struct VaultCacheDefault {};
struct VaultCacheOff {};
using VaultCacheSetting = std::variant<VaultCacheDefault, VaultCacheOff, std::filesystem::path>;

std::optional<std::filesystem::path> vault_graph_cache_path(const VaultCacheSetting& setting,
                                                            const std::filesystem::path& root);

}  // namespace vantrel::ingest::vault
