/*
 * Turns the text of a vault's declaration into a VaultDeclaration, or into a single error message.
 * read_vault_declaration finds and reads the file, then hands the text to parse_vault_declaration,
 * which checks the document's shape, its keys and its version before it reads a setting. The short
 * settings are read in place; the larger sections go through a table of readers that share one
 * signature and fill the same `out`. The readers build on a few small helpers that check a value's
 * kind and word the error with the setting's name. `out` is local to the parse and leaves it only
 * on success, so a reader may stop halfway and leave it partly filled.
 */
#include "vault/vault_declaration.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "datatypes/prop_map.hpp"
#include "docs/doc_file_read.hpp"
#include "docs/front_matter.hpp"
#include "graph/engine/graph_declarations.hpp"
#include "parsers/shared/utf8.hpp"
#include "vault/declaration_values.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::PropMap;
using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;

// The complete set of accepted top-level keys, also printed in the unknown-key error. A new
// section needs an entry both here and in the table in parse_vault_declaration: listed only there,
// its key is refused as unknown before its reader can run; listed only here, it is accepted but
// never read. The array size must match the list, since a larger one would add empty names to the
// accepted keys.
constexpr std::array<std::string_view, 17> kTopLevelKeys = {
    "tessel_vault", "default_label", "label_from", "body",    "skip_dirs", "folder_notes",
    "hubs",         "tag_labels",    "heading_edges", "types", "indexes",  "text_indexes",
    "ontology",     "embed",         "structure",     "edge_defaults", "export"};
// Matched exactly and with case, so `String` or `integer` is refused.
constexpr std::array<std::string_view, 7> kTypeNames = {"string", "int", "float", "bool", "date", "datetime", "list"};
// Used for both the version check and its messages, so the two stay in step.
constexpr std::int64_t kFormatVersion = 1;

using Read = std::expected<void, std::string>;

// Names in messages are written as the dotted path of the setting, such as `hubs.tags`, so that
// the user can find the line.
std::string backticked(std::string_view name) { return "`" + std::string(name) + "`"; }

// Returns a borrowed pointer into the parsed document instead of a copy, so the document must
// outlive every use of it. Callers write `**map`: the first star opens the expected, the second
// follows the pointer.
std::expected<const PropMap*, std::string> as_mapping(const Value& value, std::string_view name) {
  if (!value.is(ValueKind::Map)) return std::unexpected(backticked(name) + " must be a mapping, not " + value_kind_phrase(value));
  return &value.as_map();
}

// Nothing is converted to text: a value the YAML reader typed as a number or a boolean is an error
// here, and the user has to quote it.
std::expected<std::string, std::string> as_text(const Value& value, std::string_view name) {
  if (!value.is(ValueKind::String)) return std::unexpected(backticked(name) + " must be a string, not " + value_kind_phrase(value));
  return value.as_string();
}

// Has three outcomes: an error for a wrong kind, none for a key that is absent or null, and
// otherwise the text. Callers therefore check the expected first and the optional inside it
// second.
std::expected<std::optional<std::string>, std::string> as_optional_text(const Value* value, std::string_view name) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  auto text = as_text(*value, name);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(*text);
}

std::expected<std::vector<std::string>, std::string> as_text_list(const Value& value, std::string_view name) {
  // A null is not a list, so a key written with no value is an error here, while as_optional_text
  // takes the same as unset. An empty list is accepted and gives an empty vector.
  if (!value.is(ValueKind::List)) {
    return std::unexpected(backticked(name) + " must be a list of strings, not " + value_kind_phrase(value));
  }
  std::vector<std::string> out;
  for (const Value& item : value.as_list()) {
    // An item of the wrong kind is reported under the name of the whole list, without its
    // position.
    auto text = as_text(item, name);
    if (!text) return std::unexpected(std::move(text.error()));
    out.push_back(std::move(*text));
  }
  return out;
}

// The first character must be a letter A to Z; after it digits and underscores are allowed too.
// `HAS_INTENT` and `V2` pass, `_HAS`, `2ND` and `Has` do not. The explicit ranges keep the result
// independent of the locale and refuse every non-ASCII byte.
bool is_upper_snake(std::string_view name) {
  if (name.empty() || name.front() < 'A' || name.front() > 'Z') return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// The first key of `map`, in key order, outside `accepted`.
const std::string* first_unknown_key(const PropMap& map, std::span<const std::string_view> accepted) {
  // The result points at the key inside `map`, so it is valid only while the map is; null means
  // that every key is accepted.
  for (const auto& entry : map) {
    if (std::find(accepted.begin(), accepted.end(), entry.first) == accepted.end()) return &entry.first;
  }
  return nullptr;
}

Read read_version(const PropMap& top) {
  const Value* version = top.get("tessel_vault");
  if (version == nullptr) return std::unexpected(std::string("`tessel_vault: 1` is required"));
  // The kind is checked before as_int64 is called. A quoted "1" is a string and is refused, not
  // converted.
  if (!version->is(ValueKind::Int64)) {
    return std::unexpected("`tessel_vault` must be the integer " + std::to_string(kFormatVersion) + ", not " +
                           value_kind_phrase(*version));
  }
  if (version->as_int64() != kFormatVersion) {
    return std::unexpected("`tessel_vault: " + std::to_string(version->as_int64()) +
                           "` is not a format version this build reads; the supported version is " +
                           std::to_string(kFormatVersion));
  }
  return {};
}

// Either key may be left out, and its field in `out` then stays none, so a later stage can tell
// unset from a chosen value.
Read read_folder_notes(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "folder_notes");
  if (!map) return std::unexpected(std::move(map.error()));
  constexpr std::array<std::string_view, 2> accepted = {"edge", "direction"};
  if (const std::string* key = first_unknown_key(**map, accepted)) {
    return std::unexpected("unknown key `folder_notes." + *key + "`; accepts `edge` and `direction`");
  }
  auto edge = as_optional_text((*map)->get("edge"), "edge");
  if (!edge) return std::unexpected(std::move(edge.error()));
  out.folder_note_edge = std::move(*edge);
  // A direction that is present must be one of the two words; a null is refused by as_text,
  // whereas a null `edge` just counts as unset.
  if (const Value* direction = (*map)->get("direction")) {
    auto text = as_text(*direction, "folder_notes.direction");
    if (!text) return std::unexpected(std::move(text.error()));
    if (*text == "child_to_parent") {
      out.folder_note_direction = FolderNoteDirection::child_to_parent;
    } else if (*text == "parent_to_child") {
      out.folder_note_direction = FolderNoteDirection::parent_to_child;
    } else {
      return std::unexpected("`folder_notes.direction: " + *text + "`; use `child_to_parent` or `parent_to_child`");
    }
  }
  return {};
}

Read read_hubs(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "hubs");
  if (!map) return std::unexpected(std::move(map.error()));
  // Asked for with `true`, so a declared `tags` hub that says nothing about case folds it, as the
  // lookup by key below shows.
  const auto defaults = default_vault_hubs(true);
  for (const auto& [key, spec_value] : **map) {
    auto spec = as_mapping(spec_value, "hubs." + key);
    if (!spec) return std::unexpected(std::move(spec.error()));
    constexpr std::array<std::string_view, 3> accepted = {"label", "edge", "case_insensitive"};
    if (const std::string* unknown = first_unknown_key(**spec, accepted)) {
      return std::unexpected("unknown key `hubs." + key + "." + *unknown + "`; accepts `label`, `edge`, `case_insensitive`");
    }
    // These starting values apply to whichever key is being read, not only to `tags`. `people: {}`
    // gives Tag, TAGGED and false, while `tags: {}` gives Tag, TAGGED and true. The two names
    // repeat those in default_vault_hubs, so a change to one belongs in both.
    HubSpec hub{"Tag", "TAGGED", false};
    auto label = as_optional_text((*spec)->get("label"), "label");
    if (!label) return std::unexpected(std::move(label.error()));
    // `*label` is the optional inside the expected, so this tests whether a label was given; the
    // default stays when it was not.
    if (*label) hub.label = std::move(**label);
    auto edge = as_optional_text((*spec)->get("edge"), "edge");
    if (!edge) return std::unexpected(std::move(edge.error()));
    if (*edge) hub.edge = std::move(**edge);
    const Value* fold = (*spec)->get("case_insensitive");
    // An omitted or null setting takes the value of the standard hub with the same key, and false
    // when there is no such hub. An explicit boolean wins over both.
    if (fold == nullptr || fold->is_null()) {
      const auto standard = defaults.find(key);
      hub.case_insensitive = standard != defaults.end() && standard->second.case_insensitive;
    } else if (fold->is(ValueKind::Boolean)) {
      hub.case_insensitive = fold->as_boolean();
    } else {
      return std::unexpected("`hubs." + key + ".case_insensitive` must be a boolean, not " + value_kind_phrase(*fold));
    }
    out.hubs.insert_or_assign(key, std::move(hub));
  }
  return {};
}

// A required text of a tag-label rule: present, a string and not empty.
std::expected<std::string, std::string> required_rule_text(const PropMap& spec, std::string_view pattern,
                                                           std::string_view field) {
  const Value* value = spec.get(field);
  // A wrong kind is told apart from a missing value, so that `label: 3` is reported as not a
  // string and not as absent. This order also guarantees that the as_string call in the next test
  // only meets a string.
  if (value != nullptr && !value->is_null() && !value->is(ValueKind::String)) {
    return std::unexpected(backticked(field) + " must be a string, not " + value_kind_phrase(*value));
  }
  if (value == nullptr || value->is_null() || value->as_string().empty()) {
    return std::unexpected("`tag_labels." + std::string(pattern) + "." + std::string(field) + "` is required");
  }
  return value->as_string();
}

Read read_tag_labels(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "tag_labels");
  if (!map) return std::unexpected(std::move(map.error()));
  for (const auto& [pattern, spec_value] : **map) {
    const bool shaped = pattern.size() > 2 && pattern.ends_with("/*") &&
                        pattern.find('*') == pattern.size() - 1;
    if (!shaped) {
      return std::unexpected("`tag_labels." + pattern +
                             "` is not a tag prefix pattern; a pattern is `<prefix>/*`, as `intent/*` is");
    }
    auto spec = as_mapping(spec_value, "tag_labels." + pattern);
    if (!spec) return std::unexpected(std::move(spec.error()));
    constexpr std::array<std::string_view, 2> accepted = {"label", "edge"};
    if (const std::string* unknown = first_unknown_key(**spec, accepted)) {
      return std::unexpected("unknown key `tag_labels." + pattern + "." + *unknown + "`; accepts `label`, `edge`");
    }
    auto label = required_rule_text(**spec, pattern, "label");
    if (!label) return std::unexpected(std::move(label.error()));
    auto edge = required_rule_text(**spec, pattern, "edge");
    if (!edge) return std::unexpected(std::move(edge.error()));
    // Only the edge has a fixed spelling; the label has to be non-empty and nothing more.
    if (!is_upper_snake(*edge)) {
      return std::unexpected("`tag_labels." + pattern +
                             ".edge` is not an edge type; edge types are UPPER_SNAKE, as `HAS_INTENT` is");
    }
    out.tag_labels.insert_or_assign(
        pattern, TagLabelRule{pattern.substr(0, pattern.size() - 1), std::move(*label), std::move(*edge)});
  }
  return {};
}

Read read_heading_edges(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "heading_edges");
  if (!map) return std::unexpected(std::move(map.error()));
  // Heading and edge are both stored as written, with no trimming or change of case at this point.
  for (const auto& [heading, edge_value] : **map) {
    auto edge = as_text(edge_value, "heading_edges." + heading);
    if (!edge) return std::unexpected(std::move(edge.error()));
    out.heading_edges.insert_or_assign(heading, std::move(*edge));
  }
  return {};
}

Read read_edge_defaults(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "edge_defaults");
  if (!map) return std::unexpected(std::move(map.error()));
  for (const auto& [edge_type, properties_value] : **map) {
    auto properties = as_mapping(properties_value, "edge_defaults." + edge_type);
    if (!properties) return std::unexpected(std::move(properties.error()));
    // Collected apart and stored once the whole mapping has passed. An edge type with an empty
    // mapping still gets an entry, with no defaults in it.
    std::vector<std::pair<std::string, Value>> defaults;
    for (const auto& [name, property] : **properties) {
      // Refuses the kinds that are not scalars and lets the others through with their kind
      // unchanged, so a number stays a number.
      if (property.is_null() || property.is(ValueKind::List) || property.is(ValueKind::Map)) {
        return std::unexpected("`edge_defaults." + edge_type + "." + name + "` must be a scalar, not " +
                               value_kind_phrase(property));
      }
      defaults.emplace_back(name, property);
    }
    out.edge_defaults.insert_or_assign(edge_type, std::move(defaults));
  }
  return {};
}

Read read_export(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "export");
  if (!map) return std::unexpected(std::move(map.error()));
  constexpr std::array<std::string_view, 1> accepted = {"edge_tables"};
  if (const std::string* unknown = first_unknown_key(**map, accepted)) {
    return std::unexpected("unknown key `export." + *unknown + "`; accepts `edge_tables`");
  }
  // `export: {}` is valid and declares no tables. `edge_tables` written with no value is not,
  // because a null fails the mapping check.
  const Value* tables_value = (*map)->get("edge_tables");
  if (tables_value == nullptr) return {};
  auto tables = as_mapping(*tables_value, "export.edge_tables");
  if (!tables) return std::unexpected(std::move(tables.error()));
  for (const auto& [edge_type, heading_value] : **tables) {
    if (!is_upper_snake(edge_type)) {
      return std::unexpected("`export.edge_tables." + edge_type +
                             "` is not an edge type; edge types are UPPER_SNAKE, as `WORKED_ON_BY` is");
    }
    auto heading = as_text(heading_value, "export.edge_tables." + edge_type);
    if (!heading) return std::unexpected(std::move(heading.error()));
    // Trimming serves this test alone: a heading of nothing but spaces is refused, but an accepted
    // one is stored with its spaces as written.
    if (trim_unicode_space(*heading).empty()) {
      return std::unexpected("`export.edge_tables." + edge_type +
                             "` names no heading; it is the heading the type's edges are written under");
    }
    out.export_edge_tables.insert_or_assign(edge_type, std::move(*heading));
  }
  return {};
}

Read read_types(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "types");
  if (!map) return std::unexpected(std::move(map.error()));
  for (const auto& [label, properties_value] : **map) {
    auto properties = as_mapping(properties_value, "types." + label);
    if (!properties) return std::unexpected(std::move(properties.error()));
    // One inner map per label, from property to type name; a label with an empty mapping is kept
    // with no properties.
    std::map<std::string, std::string> declared;
    for (const auto& [property, type_value] : **properties) {
      auto type = as_text(type_value, "types." + label + "." + property);
      if (!type) return std::unexpected(std::move(type.error()));
      // The name is checked here but stored as text, so code that reads `types` can count on one
      // of kTypeNames.
      if (std::find(kTypeNames.begin(), kTypeNames.end(), *type) == kTypeNames.end()) {
        return std::unexpected("`types." + label + "." + property + ": " + *type + "` is not a declared type; use one of " +
                               join_texts(kTypeNames));
      }
      declared.insert_or_assign(property, std::move(*type));
    }
    out.types.insert_or_assign(label, std::move(declared));
  }
  return {};
}

// Accepts three shapes: `name` becomes an equality index on that property, `{range: age}` a range
// index on `age`, and `{composite: [a, b]}` a composite index on both, in the order written.
// `name` is the path of the list the entry stands in and serves only the messages.
std::expected<IndexDecl, std::string> read_index_entry(const Value& entry, const std::string& name) {
  if (entry.is(ValueKind::String)) return IndexDecl{IndexDecl::Kind::equality, {entry.as_string()}};
  if (!entry.is(ValueKind::Map)) {
    return std::unexpected(backticked(name) + " entry must be a property name or a single-key map, not " +
                           value_kind_phrase(entry));
  }
  const PropMap& map = entry.as_map();
  // Exactly one key is required because the key names the index kind. The check also makes it
  // valid to dereference begin() below, which an empty map would not allow.
  if (map.size() != 1) {
    return std::unexpected(backticked(name) +
                           " entry must be a single-key map: `{range: <prop>}` or `{composite: [<prop>, …]}`");
  }
  const auto& [kind, argument] = *map.begin();
  if (kind == "range") {
    auto property = as_text(argument, name + ".range");
    if (!property) return std::unexpected(std::move(property.error()));
    return IndexDecl{IndexDecl::Kind::range, {std::move(*property)}};
  }
  if (kind == "composite") {
    auto properties = as_text_list(argument, name + ".composite");
    if (!properties) return std::unexpected(std::move(properties.error()));
    // Counts entries only, so `[a]` and `[]` are refused and `[a, b]` is accepted.
    if (properties->size() < 2) {
      return std::unexpected(backticked(name + ".composite") +
                             " needs at least two properties; one property is the plain equality index");
    }
    return IndexDecl{IndexDecl::Kind::composite, std::move(*properties)};
  }
  return std::unexpected("unknown index kind `" + kind + "` in " + backticked(name) +
                         "; use a bare property name, `range` or `composite`");
}

Read read_indexes(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "indexes");
  if (!map) return std::unexpected(std::move(map.error()));
  for (const auto& [label, entries] : **map) {
    const std::string name = "indexes." + label;
    if (!entries.is(ValueKind::List)) {
      return std::unexpected(backticked(name) + " must be a list of index declarations, not " + value_kind_phrase(entries));
    }
    std::vector<IndexDecl> declared;
    // One bad entry rejects the declaration as a whole; the entries already collected are dropped
    // with `declared`.
    for (const Value& entry : entries.as_list()) {
      auto index = read_index_entry(entry, name);
      if (!index) return std::unexpected(std::move(index.error()));
      declared.push_back(std::move(*index));
    }
    out.indexes.insert_or_assign(label, std::move(declared));
  }
  return {};
}

Read read_text_indexes(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "text_indexes");
  if (!map) return std::unexpected(std::move(map.error()));
  for (const auto& [label, properties_value] : **map) {
    // The property names are checked to be strings, but not compared with those declared under
    // `types`.
    auto properties = as_text_list(properties_value, "text_indexes." + label);
    if (!properties) return std::unexpected(std::move(properties.error()));
    out.text_indexes.insert_or_assign(label, std::move(*properties));
  }
  return {};
}

Read read_ontology(const Value& value, VaultDeclaration& out) {
  // The rules of this section live in the graph engine's own parser; only the section name is put
  // in front of its message.
  auto store = tessel::graph::engine::parse_ontology_document(value);
  if (!store) return std::unexpected("`ontology`: " + store.error());
  out.ontology = std::move(*store);
  return {};
}

Read read_embed(const Value& value, VaultDeclaration& out) {
  auto map = as_mapping(value, "embed");
  if (!map) return std::unexpected(std::move(map.error()));
  // The label is the mapping key, so this form holds one property for each label. The entries are
  // appended in the map's key order, not in the order of the file.
  for (const auto& [label, property_value] : **map) {
    auto property = as_text(property_value, "embed." + label);
    if (!property) return std::unexpected(std::move(property.error()));
    out.embed.push_back(EmbedDecl{label, std::move(*property)});
  }
  return {};
}

Read read_structure(const Value& value, VaultDeclaration& out) {
  // The error is passed on unchanged, without the section name that read_ontology adds to its own.
  auto section = read_structure_section(value);
  if (!section) return std::unexpected(std::move(section.error()));
  out.structure = std::move(*section);
  return {};
}

}  // namespace

// The flag matters only to the case setting; key, label and edge are the same either way.
// read_hubs consults this map for that setting alone.
std::map<std::string, HubSpec> default_vault_hubs(bool case_insensitive) {
  return {{"tags", HubSpec{"Tag", "TAGGED", case_insensitive}}};
}

std::expected<VaultDeclaration, std::string> parse_vault_declaration(std::string_view text) {
  auto document = docs::parse_yaml_value(text);
  if (!document) return std::unexpected(std::move(document.error()));
  // An empty document parses to null. It is caught before the mapping check so that the message
  // can say what a minimal file needs.
  if (document->is_null()) return std::unexpected(std::string("empty document; `tessel_vault: 1` is required"));
  if (!document->is(ValueKind::Map)) {
    return std::unexpected("must be a YAML mapping, not " + value_kind_phrase(*document));
  }
  // A reference into `document`, as are the pointers the readers borrow from it, so `document` has
  // to stay alive until the function returns.
  const PropMap& top = document->as_map();
  // Runs before the version check, so a file with both an unknown key and an unsupported version
  // is reported for the key.
  if (const std::string* unknown = first_unknown_key(top, kTopLevelKeys)) {
    return std::unexpected("unknown key `" + *unknown + "`; this format accepts " + join_texts(kTopLevelKeys));
  }
  if (auto version = read_version(top); !version) return std::unexpected(std::move(version.error()));

  VaultDeclaration out;
  // For `default_label` and `body`, a key with no value means the same as no key: the field stays
  // none.
  auto default_label = as_optional_text(top.get("default_label"), "default_label");
  if (!default_label) return std::unexpected(std::move(default_label.error()));
  out.default_label = std::move(*default_label);
  auto body = as_optional_text(top.get("body"), "body");
  if (!body) return std::unexpected(std::move(body.error()));
  out.body = std::move(*body);
  // Here a key with no value is an error, since only an absent key leaves the field none.
  if (const Value* rung = top.get("label_from")) {
    auto name = as_text(*rung, "label_from");
    if (!name) return std::unexpected(std::move(name.error()));
    if (*name == "type") {
      out.label_from = LabelRung::type;
    } else if (*name == "folder") {
      out.label_from = LabelRung::folder;
    } else {
      return std::unexpected("`label_from: " + *name + "` is not a rung; use `type` or `folder`");
    }
  }
  // Absent and empty stay distinct: without the key the field is none, while `skip_dirs: []` gives
  // a list that holds nothing.
  if (const Value* skip = top.get("skip_dirs")) {
    auto dirs = as_text_list(*skip, "skip_dirs");
    if (!dirs) return std::unexpected(std::move(dirs.error()));
    out.skip_dirs = std::move(*dirs);
  }
  // The remaining sections in their fixed order; the first fault ends the reading.
  using SectionReader = Read (*)(const Value&, VaultDeclaration&);
  // The order decides which fault the user sees first: with faults in both `hubs` and `embed`,
  // only the one in `hubs` is reported. It does not follow the order of the file. These twelve
  // keys and the five read above make up the seventeen in kTopLevelKeys.
  constexpr std::array<std::pair<std::string_view, SectionReader>, 12> sections = {{
      {"folder_notes", read_folder_notes},
      {"hubs", read_hubs},
      {"tag_labels", read_tag_labels},
      {"heading_edges", read_heading_edges},
      {"structure", read_structure},
      {"edge_defaults", read_edge_defaults},
      {"export", read_export},
      {"types", read_types},
      {"indexes", read_indexes},
      {"text_indexes", read_text_indexes},
      {"ontology", read_ontology},
      {"embed", read_embed},
  }};
  for (const auto& [key, reader] : sections) {
    // A section that is present but null still goes to its reader, so a bare `hubs:` is refused as
    // not a mapping and not skipped.
    if (const Value* value = top.get(key)) {
      if (auto read = reader(*value, out); !read) return std::unexpected(std::move(read.error()));
    }
  }
  return out;
}

// Only joins the path; it does not touch the disk or check that the file exists.
std::filesystem::path vault_declaration_path(const std::filesystem::path& root) {
  return root / ".tessel" / "vault.yaml";
}

// Has three outcomes: none when there is no regular file at the path, which includes a failed
// lstat; a declaration; or an error, once a regular file was found but could not be read or
// parsed. A caller must not treat the error as an absent declaration.
std::expected<std::optional<VaultDeclaration>, std::string> read_vault_declaration(const std::filesystem::path& root) {
  const std::filesystem::path path = vault_declaration_path(root);
  // The `struct` keyword is needed because `stat` is also the name of a function, which would hide
  // the type.
  struct stat info {};
  // A link in the declaration's place is not followed, as the bundle walk follows none.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The limit is the one shared with other documents, passed in so that the reader can bound the
  // file's size.
  auto text = docs::read_document_text(path, docs::kMaxDocumentBytes);
  // A failed read is worded "reading <path>: …", while a fault in the content below starts with
  // the path itself, so the two can be told apart.
  if (!text) return std::unexpected("reading " + path.string() + ": " + text.error());
  auto declaration = parse_vault_declaration(*text);
  if (!declaration) return std::unexpected(path.string() + ": " + declaration.error());
  return std::optional<VaultDeclaration>(std::move(*declaration));
}

}  // namespace vantrel::ingest::vault
