/*
 * Turns the constructs parsed from note bodies into graph nodes and edge rows, and later resolves
 * link anchors to those nodes. `build_vault_structure` passes over the notes once, filling the
 * anchor index, the rows grouped by label and the edge tables, then writes one node batch per
 * label and ends with the warnings. `resolve_anchor` reads the index in the returned output, so it
 * can run only after that stage. Node ids are the note id followed directly by the construct id,
 * and rows, edges and anchors must all keep to that form. The caller's report and `undeclared` set
 * are updated along the way.
 */
#include "vault/vault_structure.hpp"

#include <algorithm>
#include <unordered_set>

#include "vault/unicode_chars.hpp"
#include "vault/vault_types.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;
using Row = std::vector<std::pair<std::string, Value>>;

// Plain ASCII ranges, independent of the locale; a name may not start with a digit, so `{1a}` is
// left as written.
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The template with each {name} it knows replaced, in one left-to-right pass; replacements are not rescanned
// and an unknown name stays as written.
std::string render_embed_text(std::string_view format, const std::string& node_id, const ParsedNote& note,
                              const ConstructNode& construct) {
  std::string out;
  std::size_t at = 0;
  while (at < format.size()) {
    const std::size_t open = format.find('{', at);
    if (open == std::string_view::npos) break;
    std::size_t end = open + 1;
    if (end < format.size() && is_name_start(format[end])) {
      while (end < format.size() && is_name_char(format[end])) ++end;
    }
    if (end == open + 1 || end >= format.size() || format[end] != '}') {
      // No placeholder starts here: the text through this brace is copied and the scan resumes
      // right after it. `{{id}}` thus gives `{`, the node id and `}`.
      out += format.substr(at, open + 1 - at);
      at = open + 1;
      continue;
    }
    out += format.substr(at, open - at);
    const std::string_view name = format.substr(open + 1, end - open - 1);
    if (name == "id") {
      out += node_id;
    } else if (name == "title") {
      out += note.title;
    } else if (name == "text") {
      out += construct.text.value_or(std::string());
    } else if (name == "heading_path") {
      for (std::size_t i = 0; i < construct.heading_path.size(); ++i) {
        // Headings `A` and `B` give `A > B`; an empty path adds nothing.
        out += (i == 0 ? "" : " > ") + construct.heading_path[i];
      }
    } else if (name == "section_title") {
      out += construct.section_title.value_or(std::string());
    } else {
      out += format.substr(open, end + 1 - open);
    }
    at = end + 1;
  }
  // `at` is at most the format's size, so this is valid, and empty, when the template ends with a
  // placeholder.
  out += format.substr(at);
  return out;
}

// Pair order matters, because `write_label` takes the first pair of a name. `concept_id` leads, so
// no property can replace the id; the construct's own properties come next and win over the note's
// ids, the inherited values and the texts.
Row construct_row(const ParsedNote& note, const ConstructNode& construct, const StructureSection& rules) {
  const std::string node_id = note.id + construct.id;
  Row row{{"concept_id", Value::string(node_id)}};
  row.insert(row.end(), construct.properties.begin(), construct.properties.end());
  row.emplace_back("note_id", Value::string(note.id));
  // The note id is put in front so that the value equals the `concept_id` of the section's own
  // node.
  if (construct.section) row.emplace_back("section_id", Value::string(note.id + *construct.section));
  for (const std::string& name : rules.inherit) {
    const auto found = std::ranges::find(note.inherited, name, &std::pair<std::string, Value>::first);
    // A name the note lacks adds no pair; the cell becomes null if another row of the label has
    // that column.
    if (found != note.inherited.end()) row.emplace_back(name, found->second);
  }
  // A construct without text gets neither column, even when an embedding template is configured.
  if (construct.text) {
    if (rules.embed_text) row.emplace_back("embed_text", Value::string(render_embed_text(*rules.embed_text, node_id, note, construct)));
    row.emplace_back("text", Value::string(*construct.text));
  }
  return row;
}

// On duplicates, the last construct sets the label of an exact key, while the first one keeps a
// lower-cased key or a title. With titles `Setup` and then `setup`, each is found by its exact
// title, but the lower-cased lookup leads to the first.
void index_construct(NoteAnchorIndex& index, const ConstructNode& construct, const std::vector<std::string>& title_labels) {
  index.label_by_key.insert_or_assign(construct.id, construct.label);
  index.key_by_lower_key.try_emplace(lower_unicode(construct.id), construct.id);
  // Only labels of the section and key-from-heading rules can be reached by title; other
  // constructs are found by key alone.
  if (std::ranges::find(title_labels, construct.label) == title_labels.end()) return;
  const auto title = std::ranges::find(construct.properties, std::string("title"), &std::pair<std::string, Value>::first);
  if (title == construct.properties.end() || !title->second.is(ValueKind::String)) return;
  index.key_by_title.try_emplace(title->second.as_string(), construct.id);
  index.key_by_lower_title.try_emplace(lower_unicode(title->second.as_string()), construct.id);
}

std::expected<void, std::string> write_label(tessel::graph::dir_graph::DirGraph& graph, const std::string& label,
                                             const std::vector<Row>& rows,
                                             const std::map<std::string, std::map<std::string, std::string>>& types,
                                             std::set<std::pair<std::string, std::string>>& undeclared,
                                             VaultBuildReport& report) {
  // Indexing creates the entry, and the later warnings test for its presence, so an empty batch
  // must not touch it.
  if (!rows.empty()) report.nodes[label] += rows.size();
  // Rows of one label may differ in their properties, so the columns are the union of all names,
  // in byte order.
  std::set<std::string> names;
  for (const Row& row : rows) {
    for (const auto& [name, value] : row) {
      if (name != "concept_id") names.insert(name);
    }
  }
  // The id column must stay first: `cell[0]` is read as the node id below.
  std::vector<std::string> columns{"concept_id"};
  columns.insert(columns.end(), names.begin(), names.end());
  std::map<std::string, std::string> declared;
  if (const auto typed = types.find(label); typed != types.end()) {
    declared = typed->second;
    // Keeps a declared type from being applied to the id, which must remain the string that edges
    // refer to.
    declared.erase("concept_id");
    for (const auto& [property, type] : declared) undeclared.erase({label, property});
  }
  undeclared.erase({label, "concept_id"});
  std::vector<std::vector<Value>> cells;
  // Holds one entry per row when the label has declared types and stays empty otherwise.
  std::vector<std::vector<std::size_t>> misfits;
  cells.reserve(rows.size());
  for (const Row& row : rows) {
    std::vector<Value> cell;
    cell.reserve(columns.size());
    for (const std::string& column : columns) {
      // The first pair of a name counts: a construct's own property wins over what the stage adds after it.
      const auto found = std::ranges::find(row, column, &std::pair<std::string, Value>::first);
      cell.push_back(found == row.end() ? Value::null() : found->second);
    }
    // Has to run before the row is moved into `cells` on the next step.
    if (!declared.empty()) misfits.push_back(apply_declared_types(cell, columns, declared, label, cell[0].as_string(), report));
    cells.push_back(std::move(cell));
  }
  // A title column is named only if some row brought one.
  const bool titled = names.contains("title");
  return add_retyped_nodes(graph, std::move(columns), std::move(cells), misfits, label, "concept_id",
                           titled ? std::optional<std::string_view>("title") : std::nullopt, "update");
}

}  // namespace

std::expected<VaultStructureOutput, std::string> build_vault_structure(
    tessel::graph::dir_graph::DirGraph& graph, const std::vector<ParsedNote>& notes, const VaultConfig& config,
    const std::map<std::string, std::map<std::string, std::string>>& declared_types,
    std::set<std::pair<std::string, std::string>>& undeclared, VaultBuildReport& report) {
  // Without a `structure` section the stage writes nothing and returns empty tables.
  VaultStructureOutput output;
  if (!config.structure) return output;
  const StructureSection& rules = *config.structure;
  output.sections_declared = rules.sections.has_value();
  std::vector<std::string> title_labels;
  if (rules.sections) title_labels.push_back(rules.sections->label);
  if (rules.key_from_heading) title_labels.push_back(rules.key_from_heading->label);
  std::map<std::string, std::vector<Row>> rows_by_label;
  std::set<std::string> table_edge_types;
  for (const ParsedNote& note : notes) {
    const VaultConstructs& constructs = note.constructs;
    report.forced_chunk_splits += constructs.split_chunk_count;
    table_edge_types.insert(constructs.table_edge_types.begin(), constructs.table_edge_types.end());
    if (constructs.nodes.empty()) continue;
    NoteAnchorIndex& index = output.anchor_index[note.id];
    // The views point into the strings of `notes`, which outlive this map.
    std::unordered_map<std::string_view, std::string_view> labels;
    for (const ConstructNode& construct : constructs.nodes) {
      index_construct(index, construct, title_labels);
      rows_by_label[construct.label].push_back(construct_row(note, construct, rules));
      labels.insert_or_assign(construct.id, construct.label);
    }
    // No key means the note itself. For note `a/b`, key `#x` gives id `a/b#x` with that
    // construct's label, or an empty label when the note has no such construct.
    const auto endpoint = [&](const std::optional<std::string>& key) -> std::pair<std::string, std::string> {
      if (!key) return {note.id, note.label};
      const auto found = labels.find(*key);
      return {note.id + *key, found == labels.end() ? std::string() : std::string(found->second)};
    };
    for (const ConstructEdge& edge : constructs.edges) {
      auto [source_id, source_label] = endpoint(edge.source);
      auto [target_id, target_label] = endpoint(edge.target);
      // Rows are grouped by edge type and both end labels.
      output.edge_tables[{edge.rel_type, std::move(source_label), std::move(target_label)}].push_back(
          {std::move(source_id), std::move(target_id), {}});
    }
  }
  // An error returns at once, with the batches of earlier labels already in the graph.
  for (const auto& [label, rows] : rows_by_label) {
    if (auto written = write_label(graph, label, rows, declared_types, undeclared, report); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  std::vector<std::string> rule_labels;
  if (rules.sections) rule_labels.push_back(rules.sections->label);
  if (rules.chunks) rule_labels.push_back(rules.chunks->label);
  if (rules.callouts) rule_labels.push_back(rules.callouts->label);
  if (rules.code_fences) rule_labels.push_back(rules.code_fences->label);
  if (rules.ordered_lists) rule_labels.push_back(rules.ordered_lists->label);
  if (rules.key_from_heading) rule_labels.push_back(rules.key_from_heading->label);
  for (const TableRule& table : rules.tables) {
    // Edge tables produce no label of their own and are checked by edge type in the next loop.
    if (!table.edges && table.label) rule_labels.push_back(*table.label);
  }
  for (const std::string& label : rule_labels) {
    if (!report.nodes.contains(label)) {
      report.warnings.push_back("`vault.yaml` declares a `structure:` rule for `" + label +
                                "`, but no note's body produced one");
    }
  }
  for (const TableRule& table : rules.tables) {
    if (table.edges && !table_edge_types.contains(table.edge)) {
      report.warnings.push_back("`vault.yaml` declares an edge table for `" + table.edge +
                                "`, but no note's body produced one");
    }
  }
  return output;
}

// Tries the exact key, the lower-cased key, the exact title, then the lower-cased title. If a
// section `#setup-steps` is titled `Setup Steps`, the anchor `Setup Steps` misses both key lookups
// and matches by title, giving the note id plus `#setup-steps`.
std::optional<std::pair<std::string, std::string>> resolve_anchor(const VaultStructureOutput& structure,
                                                                  const std::string& note_id, std::string_view anchor) {
  const auto entry = structure.anchor_index.find(note_id);
  // Notes without constructs have no index entry; an empty anchor names the note, not a construct.
  if (entry == structure.anchor_index.end() || anchor.empty()) return std::nullopt;
  const NoteAnchorIndex& index = entry->second;
  const std::string hashed = "#" + std::string(anchor);
  std::optional<std::string> key;
  if (index.label_by_key.contains(hashed)) {
    key = hashed;
  } else if (const auto lower = index.key_by_lower_key.find(lower_unicode(hashed)); lower != index.key_by_lower_key.end()) {
    key = lower->second;
  } else if (const auto title = index.key_by_title.find(std::string(anchor)); title != index.key_by_title.end()) {
    key = title->second;
  } else if (const auto lower_title = index.key_by_lower_title.find(lower_unicode(anchor));
             lower_title != index.key_by_lower_title.end()) {
    key = lower_title->second;
  }
  if (!key) return std::nullopt;
  const auto label = index.label_by_key.find(*key);
  if (label == index.label_by_key.end()) return std::nullopt;
  return std::pair(note_id + *key, label->second);
}

}  // namespace vantrel::ingest::vault
