#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "vault/vault_config.hpp"

// The vault's own declaration file, `.tessel/vault.yaml`: read strictly (every key known, every value of its
// kind), so that a misspelt key is an error the user sees instead of a setting silently not applied. The first
// fault ends the reading with one message; no declaration is ever read in part.
namespace vantrel::ingest::vault {

enum class LabelRung : std::uint8_t { type, folder };
enum class FolderNoteDirection : std::uint8_t { child_to_parent, parent_to_child };

struct IndexDecl {
  enum class Kind : std::uint8_t { equality, range, composite };
  Kind kind = Kind::equality;
  std::vector<std::string> properties;  // one, except for a composite index (two or more, as written)
  friend bool operator==(const IndexDecl&, const IndexDecl&) = default;
};

struct EmbedDecl {
  std::string label;
  std::string property;
  friend bool operator==(const EmbedDecl&, const EmbedDecl&) = default;
};

struct VaultDeclaration {
  std::optional<std::string> default_label;
  std::optional<LabelRung> label_from;
  std::optional<std::string> body;
  std::optional<std::vector<std::string>> skip_dirs;
  std::optional<std::string> folder_note_edge;
  std::optional<FolderNoteDirection> folder_note_direction;
  std::map<std::string, HubSpec> hubs;
  std::map<std::string, TagLabelRule> tag_labels;  // keyed by the pattern as written ("intent/*")
  std::map<std::string, std::string> heading_edges;
  // label -> property -> one of "string", "int", "float", "bool", "date", "datetime", "list"
  std::map<std::string, std::map<std::string, std::string>> types;
  std::map<std::string, std::vector<IndexDecl>> indexes;
  std::map<std::string, std::vector<std::string>> text_indexes;
  std::optional<tessel::graph::ontology::OntologyStore> ontology;
  std::vector<EmbedDecl> embed;  // by label
  std::optional<StructureSection> structure;
  // edge type -> its default properties by name; every value an Int64, Float64, String or Boolean
  std::map<std::string, std::vector<std::pair<std::string, tessel::datatypes::Value>>> edge_defaults;
  std::map<std::string, std::string> export_edge_tables;  // edge type -> the heading its edges are written under
};

// The hubs of a vault that declares none: "tags" -> {"Tag", "TAGGED", case_insensitive}.
std::map<std::string, HubSpec> default_vault_hubs(bool case_insensitive);

// The declaration text, or the first rule it breaks.
std::expected<VaultDeclaration, std::string> parse_vault_declaration(std::string_view text);

// `<root>/.tessel/vault.yaml`, when it is a regular file (a link is not followed), or none; its read and parse
// errors name the file.
std::expected<std::optional<VaultDeclaration>, std::string> read_vault_declaration(const std::filesystem::path& root);

// The declaration's path under a vault root.
std::filesystem::path vault_declaration_path(const std::filesystem::path& root);

}  // namespace vantrel::ingest::vault
