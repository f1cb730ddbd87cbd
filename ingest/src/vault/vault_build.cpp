/*
 * Turns a vault of markdown notes into a graph plus a report of what was built, skipped or left
 * dangling. build_vault_graph loads the settings, walks the root, parses the notes and then runs
 * the stages in turn. Each node stage writes its nodes straight into the graph, while edges gather
 * in one shared EdgeTables map that build_vault_links, run last of the stages, fills up, strips of
 * repeats and writes. The report travels through the stages by reference and collects counts and
 * warnings. A failed write ends the build with an error text, whereas a note or directory that
 * cannot be read only adds a line to the report.
 */
#include "vault/vault_build.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "hashing/flat_hash.hpp"

#include "datatypes/data_frame.hpp"
#include "datatypes/value_hash.hpp"
#include "docs/doc_ingest.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/engine/batch_writes.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "vault/bundle_walk.hpp"
#include "vault/vault_edges.hpp"
#include "vault/vault_attachments.hpp"
#include "vault/vault_folders.hpp"
#include "vault/note_ids.hpp"
#include "vault/vault_patterns.hpp"
#include "vault/vault_provenance.hpp"
#include "vault/vault_declaration.hpp"
#include "vault/vault_declarations.hpp"
#include "vault/vault_structure.hpp"
#include "vault/vault_tag_hubs.hpp"
#include "vault/vault_types.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;
using tessel::graph::dir_graph::DirGraph;


// Rows are appended behind those the target already holds for the same key. That order matters
// later, because distinct_rows keeps the first of several equal rows. The source tables are taken
// by value and their rows moved out, so callers hand over a table they no longer need.
void merge_edge_tables(EdgeTables& into, EdgeTables from) {
  for (auto& [key, rows] : from) {
    auto& target = into[key];
    target.insert(target.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
}

// A count of zero creates no entry, so a label without nodes is absent from the report instead of
// being listed with 0.
void add_node_count(VaultBuildReport& report, const std::string& label, std::uint64_t n) {
  if (n > 0) report.nodes[label] += n;
}

// Shortcut for stages whose cells have no declared types: it passes an empty misfit list where
// write_note_nodes passes one entry per row.
std::expected<void, std::string> load_nodes(DirGraph& graph, std::vector<std::string> columns,
                                            std::vector<std::vector<Value>> rows, const std::string& label,
                                            const std::string& id_column, std::optional<std::string_view> title_column,
                                            std::string_view conflict) {
  return add_retyped_nodes(graph, std::move(columns), std::move(rows), {}, label, id_column, title_column, conflict);
}

using PropertyPairs = std::set<std::pair<std::string, std::string>>;

// Returns a reference in both cases, so callers can hold it without a copy. The empty map is
// static for that reason; the other result lives only as long as the declaration that the config
// points at.
const std::map<std::string, std::map<std::string, std::string>>& declared_types(const VaultConfig& config) {
  static const std::map<std::string, std::map<std::string, std::string>> none;
  return config.declaration ? config.declaration->types : none;
}

// The room a label's note keys leave in the node type for the build's own columns and what later writes add.
constexpr std::size_t kKeysKeptForTheBuild = 64;

// Writes one node table per label. For each label it first settles which front-matter keys become
// columns, then builds one row per note in that column order, then loads the table. The pairs in
// `undeclared` are struck off as notes turn out to carry them, and build_vault_graph warns about
// those still left after the later stages.
std::expected<void, std::string> write_note_nodes(DirGraph& graph, const std::vector<ParsedNote>& notes,
                                                  const VaultConfig& config, VaultBuildReport& report,
                                                  PropertyPairs& undeclared) {
  const auto& types = declared_types(config);
  std::map<std::string, std::vector<const ParsedNote*>> by_label;
  for (const ParsedNote& note : notes) by_label[note.label].push_back(&note);
  for (const auto& [label, group] : by_label) {
    add_node_count(report, label, group.size());
    std::vector<std::string> columns{"concept_id", "title", "file_path"};
    if (config.with_body) columns.push_back(config.body_property);
    // The notes of one label are one node type, whose property keys are bounded: a note whose front matter
    // would carry the label past the bound keeps only the keys other notes brought, and says so.
    const std::size_t key_budget = tessel::graph::engine::kMaxNodeTypePropertyKeys - kKeysKeptForTheBuild;
    // Notes are admitted whole or not at all at this point. With a budget of 3 and keys {a, b}, a
    // note with {b, c, d} brings 2 new keys, and 2 + 2 exceeds 3, so it is set aside and adds
    // nothing. A following note with {c} still fits and makes the set {a, b, c}.
    std::set<std::string> keys;
    std::vector<const ParsedNote*> trimmed;
    for (const ParsedNote* note : group) {
      std::size_t new_keys = 0;
      for (const auto& [key, value] : note->properties) new_keys += keys.contains(key) ? 0 : 1;
      if (keys.size() + new_keys > key_budget) {
        trimmed.push_back(note);
        continue;
      }
      for (const auto& [key, value] : note->properties) keys.insert(key);
    }
    // Runs after the whole group has been seen, because a later note may have brought a key that a
    // trimmed note shares. In the example above the trimmed note keeps b and c, and the warning
    // counts only d as left out.
    for (const ParsedNote* note : trimmed) {
      const auto left_out = std::ranges::count_if(note->properties, [&](const auto& p) { return !keys.contains(p.first); });
      report.warnings.push_back(note->path + ": " + std::to_string(left_out) +
                                " front-matter keys left out: the notes labelled `" + label + "` may carry at most " +
                                std::to_string(key_budget) + " distinct keys");
    }
    // A front-matter key that names a column the build writes itself would shadow it; the build's value stays.
    std::vector<std::string> extra;
    for (const std::string& key : keys) {
      if (std::ranges::find(columns, key) == columns.end()) extra.push_back(key);
    }
    // From here `columns` is the fixed columns followed by `extra`. The row loop below pushes its
    // cells in exactly this order, so a column added in one place needs its cell added in the
    // other. `extra` comes from a sorted set, which keeps the column order the same from run to
    // run.
    columns.insert(columns.end(), extra.begin(), extra.end());
    const auto typed = types.find(label);
    if (typed != types.end()) {
      // Erasing the pair here gives a declared `concept_id` this one specific warning in place of
      // the general one about declarations no note carries. The test on erase also means the pair
      // has to be present still for the warning to be given.
      if (typed->second.contains("concept_id") && undeclared.erase({label, "concept_id"}) > 0) {
        report.warnings.push_back("`vault.yaml` declares `types." + label + ".concept_id`; the id column is not retyped");
      }
      for (const auto& [property, type] : typed->second) {
        // `keys` holds only the keys that stayed within the budget, so a declared property found
        // solely in left-out keys is not struck off here.
        if (keys.contains(property)) undeclared.erase({label, property});
      }
    }
    // The id column is never offered for retyping: links and hubs find notes by its text.
    std::map<std::string, std::string> retyped;
    if (typed != types.end()) {
      retyped = typed->second;
      retyped.erase("concept_id");
    }
    std::vector<std::vector<Value>> rows;
    std::vector<std::vector<std::size_t>> misfits;
    rows.reserve(group.size());
    for (const ParsedNote* note : group) {
      std::vector<Value> row{Value::string(note->id), Value::string(note->title), Value::string(note->path)};
      // The body cell is pushed even when the note has no body, as null; skipping it would shift
      // the later cells of the row under the wrong columns.
      if (config.with_body) row.push_back(note->body ? Value::string(*note->body) : Value::null());
      std::unordered_map<std::string_view, const Value*> values;
      // The map holds pointers into the note's own properties, so no value is copied until its
      // cell is built. If a key occurs twice, the last value is the one used.
      for (const auto& [key, value] : note->properties) values.insert_or_assign(key, &value);
      for (const std::string& key : extra) {
        const auto found = values.find(key);
        if (found == values.end()) {
          row.push_back(Value::null());
        } else {
          row.push_back(config.keep_structured_values ? *found->second : docs::property_value(*found->second));
        }
      }
      // Has to come before the row is moved into `rows`. One misfit list is stored per row, in row
      // order, so `misfits` and `rows` stay parallel for the load below.
      misfits.push_back(apply_declared_types(row, columns, retyped, label, note->path, report));
      rows.push_back(std::move(row));
    }
    if (auto loaded = add_retyped_nodes(graph, std::move(columns), std::move(rows), misfits, label, "concept_id",
                                        "title", "update");
        !loaded) {
      return loaded;
    }
  }
  return {};
}

// Makes one `Source` node per distinct external target, with the target text itself as its id.
// build_vault_links relies on this: it ends an external link at that same text under the label
// `Source` without any lookup, so changing the text here would part the edges from their nodes.
std::expected<void, std::string> write_sources(DirGraph& graph, const std::vector<ParsedNote>& notes,
                                               VaultBuildReport& report) {
  std::set<std::string> sources;
  for (const ParsedNote& note : notes) {
    for (const NoteLink& link : note.links) {
      if (link.external) sources.insert(link.target);
    }
  }
  add_node_count(report, "Source", sources.size());
  if (sources.empty()) return {};
  std::vector<std::vector<Value>> rows;
  for (const std::string& source : sources) rows.push_back({Value::string(source)});
  return load_nodes(graph, {"id"}, std::move(rows), "Source", "id", std::nullopt, "update");
}

// For each configured hub key, gathers the text items that a note lists under it, queues one edge
// per note and normalised value, and then writes the hub nodes. With case_insensitive set, a note
// listing `Rust` and `rust` yields values["rust"] = {Rust: 1, rust: 1}, a single edge to `rust`
// and a single node, whose title hub_display_form picks from the two forms.
std::expected<void, std::string> write_hubs(DirGraph& graph, const std::vector<ParsedNote>& notes,
                                            const VaultConfig& config, VaultBuildReport& report, EdgeTables& edges) {
  for (const auto& [key, spec] : config.hubs) {
    // Normalised value -> the written forms seen with their counts, from which the hub node takes its title.
    std::map<std::string, std::map<std::string, std::uint64_t>> values;
    for (const ParsedNote& note : notes) {
      std::vector<std::string> gathered;
      for (const auto& [name, value] : note.properties) {
        // Only list values feed hubs, and only their text items; a single text or a number under
        // the key is passed over.
        if (name != key || !value.is(ValueKind::List)) continue;
        for (const Value& item : value.as_list()) {
          if (item.is(ValueKind::String)) gathered.push_back(item.as_string());
        }
      }
      // Inline tags join the `tags` hub alone. One that the front matter lists too in the same
      // spelling is not added again, so it does not raise the count of its written form twice.
      if (key == "tags") {
        const std::unordered_set<std::string> listed(gathered.begin(), gathered.end());
        for (const std::string& tag : note.inline_tags) {
          if (!listed.contains(tag)) gathered.push_back(tag);  // inline tags are distinct already
        }
        // Tags a tag_labels rule claims become nodes of the rule's label, not hubs of this one.
        if (!config.tag_labels.empty()) {
          std::erase_if(gathered, [&](const std::string& tag) { return match_tag_label(config.tag_labels, tag).has_value(); });
        }
      }
      std::set<std::string> seen;
      for (const std::string& written : gathered) {
        if (written.empty()) continue;
        std::string normal = written;
        if (spec.case_insensitive) {
          // Lowers ASCII letters only. The bytes of multi-byte UTF-8 characters lie outside A to Z
          // and pass unchanged, so the text stays valid, but accented capitals remain distinct
          // from their small forms.
          for (char& c : normal) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        ++values[normal][written];
        // `seen` is per note and keyed by the normalised value, so differing spellings in one note
        // make one edge, while the line above still counts each spelling. The edge's target is the
        // normalised text, which is also the id of the hub node written below.
        if (seen.insert(normal).second) {
          edge_rows(edges, spec.edge, note.label, spec.label).push_back({note.id, normal, {}});
        }
      }
    }
    add_node_count(report, spec.label, values.size());
    if (values.empty()) continue;
    std::vector<std::vector<Value>> rows;
    for (const auto& [normal, forms] : values) {
      rows.push_back({Value::string(normal), Value::string(hub_display_form(normal, forms))});
    }
    if (auto loaded = load_nodes(graph, {"id", "title"}, std::move(rows), spec.label, "id", "title", "update"); !loaded) {
      return loaded;
    }
  }
  return {};
}

// Cuts a trailing `.md`, so `work/plan.md` becomes `work/plan`; the match is case-sensitive and
// other paths come back whole. The result is a view into the argument, as is that of stem_of, so
// the text behind it must outlive any table keyed by it.
std::string_view path_key(std::string_view path) {
  return path.size() >= 3 && path.ends_with(".md") ? path.substr(0, path.size() - 3) : path;
}

// The part after the last slash: `work/plan` gives `plan`, and a key without a slash is its own
// stem.
std::string_view stem_of(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// Six lookups from a link target to a note. The id, path, stem and alias tables are keyed by views into the
// notes' own texts; only the slugs are computed texts. Every value points at the note whose row the node table
// holds for that note's id (the last note with the id), so a resolved target carries its node's id and label
// with no further lookup.
class LinkResolver {
 public:
  LinkResolver(const std::vector<ParsedNote>& notes, bool resolve_aliases, std::vector<std::string>& warnings) {
    by_id_.reserve(notes.size());
    by_path_.reserve(notes.size());
    by_stem_.reserve(notes.size());
    // Twice the number of notes, since each one offers two slugs to this table, that of its id and
    // that of its file stem.
    by_slug_.reserve(2 * notes.size());
    by_title_slug_.reserve(notes.size());
    // This table has to be complete before the next loop reads it. If x/a.md and y/b.md both have
    // the id `a`, by_id_ ends at y/b.md, and the path `x/a` is then pointed at y/b.md's note too,
    // so either path leads to the label of the row that was kept.
    for (const ParsedNote& note : notes) by_id_.insert_or_assign(note.id, &note);  // the later note's label wins
    for (const ParsedNote& note : notes) {
      const ParsedNote* row = by_id_.at(note.id);
      const std::string_view key = path_key(note.path);
      // The path, stem, slug and title tables keep their first entry, so of a/x.md and b/x.md the
      // one earlier in `notes` answers to the bare name `x`. The order of `notes` therefore
      // decides such ties, and they raise no warning here.
      by_path_.try_emplace(key, row);
      by_stem_.try_emplace(stem_of(key), row);
      by_slug_.try_emplace(slugify_link_key(note.id), row);
      by_slug_.try_emplace(slugify_link_key(stem_of(key)), row);
      by_title_slug_.try_emplace(slugify_link_key(note.title), row);
    }
    if (!resolve_aliases) return;
    // A second pass over the notes, because an alias yields to the file stem of any note,
    // including one that comes later; the stem table must be full before the first alias is
    // tested.
    for (const ParsedNote& note : notes) {
      for (const auto& [name, value] : note.properties) {
        if (name != "aliases") continue;
        std::vector<std::string_view> aliases;
        if (value.is(ValueKind::String)) aliases.push_back(value.as_string());
        if (value.is(ValueKind::List)) {
          for (const Value& item : value.as_list()) {
            if (item.is(ValueKind::String)) aliases.push_back(item.as_string());
          }
        }
        for (const std::string_view alias : aliases) {
          if (alias.empty()) continue;
          if (const auto stem = by_stem_.find(alias); stem != by_stem_.end()) {
            // An alias that repeats the stem of its own note is skipped silently, as the stem
            // already leads there. Only a clash with another note's stem deserves a warning.
            if (stem->second->id != note.id) {
              warnings.push_back("alias `" + std::string(alias) + "` on " + note.path + " is already the file stem of `" +
                                 stem->second->id + "`; the stem wins");
            }
            continue;
          }
          const auto [claimed, inserted] = by_alias_.try_emplace(alias, by_id_.at(note.id));
          if (!inserted) {
            warnings.push_back("alias `" + std::string(alias) + "` is claimed by both `" + claimed->second->id +
                               "` and `" + note.id + "`; the first wins");
          }
        }
      }
    }
  }

  // The note whose node a target names (its id and label are the node's), or none: a dangling target.
  const ParsedNote* resolve(std::string_view target, std::string_view from_path) const {
    // The lookups run from the most exact to the loosest and the first hit ends the search, so
    // moving one changes which note an ambiguous target reaches. Id and full path come first, then
    // the path relative to the linking note, stem, alias, and last the slugs.
    if (const ParsedNote* found = lookup(by_id_, target)) return found;
    if (const ParsedNote* found = lookup(by_path_, target)) return found;
    const std::string_view from_key = path_key(from_path);
    // Tries a target with a slash beneath the linking note's directory: `sub/x` in `a/b.md` is
    // looked up as `a/sub/x`. A target without a slash skips this step and goes on to the stem
    // table. A note at the root has no directory to prepend.
    if (target.find('/') != std::string_view::npos && from_key.find('/') != std::string_view::npos) {
      std::string joined(from_key.substr(0, from_key.rfind('/')));
      joined += '/';
      joined += target;
      if (const ParsedNote* found = lookup(by_path_, joined)) return found;
    }
    if (const ParsedNote* found = lookup(by_stem_, target)) return found;
    if (const ParsedNote* found = lookup(by_alias_, target)) return found;
    // From here spelling differences are forgiven. `Data Model` becomes `data-model` and so finds
    // a note with the id `data_model`. If the whole target fails, its stem is tried, so `old/Data
    // Model` can reach the same note; titles come last, as the weakest evidence.
    const std::string slug = slugify_link_key(target);
    if (const ParsedNote* found = lookup(by_slug_, slug)) return found;
    if (const ParsedNote* found = lookup(by_slug_, slugify_link_key(stem_of(target)))) return found;
    return lookup(by_title_slug_, slug);
  }

 private:
  template <class Table>
  static const ParsedNote* lookup(const Table& table, const typename Table::key_type& key) {
    const auto found = table.find(key);
    return found == table.end() ? nullptr : found->second;
  }
  // The pointers and the view keys refer to elements of the `notes` vector given to the
  // constructor, which must outlive the resolver and must not be resized meanwhile. The slug
  // tables own their keys, because slugify_link_key returns a fresh string.
  hashing::FlatHashMap<std::string_view, const ParsedNote*> by_id_, by_path_, by_stem_, by_alias_;
  hashing::FlatHashMap<std::string, const ParsedNote*> by_slug_, by_title_slug_;
};

// The first "anchor" property of a link, when it is a non-empty text; a first one of another kind names none.
std::optional<std::string> link_anchor(const std::vector<std::pair<std::string, Value>>& properties) {
  const auto found = std::ranges::find(properties, std::string("anchor"), &std::pair<std::string, Value>::first);
  if (found == properties.end() || !found->second.is(ValueKind::String) || found->second.as_string().empty()) {
    return std::nullopt;
  }
  return found->second.as_string();
}

// A hash of a whole edge row; equal rows hash alike.
std::uint64_t row_hash(const EdgeRow& row) {
  tessel::datatypes::FxHasher hasher;
  const auto text = [&](std::string_view part) {
    hasher.write_bytes(part);
    hasher.write_u8(0xFF);  // no UTF-8 text holds this byte, so the texts cannot run into each other
  };
  // Without the closing byte, the ids `ab` and `c` would feed the same bytes as `a` and `bc`. Such
  // a clash would cost only time, since distinct_rows compares the rows themselves before dropping
  // one.
  text(row.source_id);
  text(row.target_id);
  tessel::datatypes::ValueHashFeed<tessel::datatypes::FxHasher> feed(hasher);
  for (const auto& [name, value] : row.properties) {
    text(name);
    feed.value(value);
  }
  return hasher.finish();
}

// Identical rows are one edge: the first stays, in its place. The rows are ordered by their hash, so each is
// compared only with the earlier rows of its hash, and a run of twins costs one comparison per row.
std::vector<EdgeRow> distinct_rows(std::vector<EdgeRow> rows) {
  // The index is the second part of each pair, so sorting puts rows of equal hash in their
  // original order. For rows A, B, A the pairs of A are (h, 0) and (h, 2): index 2 is marked as
  // the twin, and the result is A, B.
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(row_hash(rows[i]), i);
  std::ranges::sort(order);
  std::vector<bool> twin(rows.size(), false);
  for (std::size_t first = 0; first < order.size();) {
    std::size_t end = first + 1;
    while (end < order.size() && order[end].first == order[first].first) ++end;
    for (std::size_t j = first + 1; j < end; ++j) {
      const EdgeRow& row = rows[order[j].second];
      for (std::size_t k = first; k < j; ++k) {
        // Rows already marked are skipped, as each equals an earlier unmarked row that has been
        // compared. The full comparison is needed because unequal rows may share a hash.
        if (!twin[order[k].second] && rows[order[k].second] == row) {
          twin[order[j].second] = true;
          break;
        }
      }
    }
    first = end;
  }
  std::vector<EdgeRow> kept;
  kept.reserve(rows.size());
  // Walks the rows by their original index and not by hash, so the edges leave in the order they
  // came in.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!twin[i]) kept.push_back(std::move(rows[i]));
  }
  return kept;
}

// The walked markdown file a link target names, when that file is not a note (the dialect reads only files
// with front matter, or the file opted out): its path, else none.
std::optional<std::string> unread_file_named(const std::set<std::string>& unread, std::string_view target,
                                             std::string_view from_path) {
  if (unread.empty()) return std::nullopt;
  std::string_view plain = target;
  if (const auto cut = plain.find_first_of("#|"); cut != std::string_view::npos) plain = plain.substr(0, cut);
  // Candidates are tried in order and the first hit wins, so the vault root goes before the
  // linking file's directory. For `plan#Goals` in `work/log.md` they are `plan`, `plan.md`,
  // `work/plan` and `work/plan.md`.
  std::vector<std::string> candidates{std::string(plain), std::string(plain) + ".md"};
  if (const auto slash = from_path.rfind('/'); slash != std::string_view::npos) {
    const std::string directory(from_path.substr(0, slash + 1));
    candidates.push_back(directory + std::string(plain));
    candidates.push_back(directory + std::string(plain) + ".md");
  }
  for (const std::string& candidate : candidates) {
    if (unread.contains(candidate)) return candidate;
  }
  return std::nullopt;
}

// Works in three steps: it turns the links of the notes into rows in `edges`, writes provisional
// nodes for targets that no note answers to, and then writes all the tables, including those the
// earlier stages put in `edges`. The provisional nodes go in before the edges that name them. The
// rows in `edges` are moved out, so the tables are spent afterwards.
std::expected<void, std::string> build_vault_links(DirGraph& graph, const std::vector<ParsedNote>& notes,
                                                   const std::set<std::string>& unread, const VaultConfig& config,
                                                   const VaultStructureOutput& structure, VaultBuildReport& report,
                                                   EdgeTables& edges) {
  const LinkResolver resolver(notes, config.dialect == VaultDialect::obsidian, report.warnings);
  std::set<std::string> dangling;
  // Targets that name a file of the vault which is not a note: not dangling, but not a note either.
  std::map<std::string, std::string> to_unread;
  // One edge row of a link; an external link targets its `Source`, an unresolved one a provisional `Concept`.
  const auto add_link = [&](const ParsedNote& note, std::pair<std::string, std::string> source,
                            const std::string& target_text, const std::string& rel_type, bool external, bool reversed,
                            std::vector<std::pair<std::string, Value>> properties) {
    std::pair<std::string, std::string> target;
    if (external) {
      target = {target_text, "Source"};
    } else if (const ParsedNote* found = resolver.resolve(target_text, note.path)) {
      target = {found->id, found->label};
      // A link whose anchor names a section or block of its note points at that construct.
      if (const auto anchor = link_anchor(properties)) {
        // Links to a construct need the output of build_vault_structure, which is why that stage
        // runs earlier. If the anchor matches nothing, the link keeps the note as its target, and
        // a warning is given only when sections are declared.
        if (auto construct = resolve_anchor(structure, found->id, *anchor)) {
          target = std::move(*construct);
        } else if (structure.sections_declared) {
          report.warnings.push_back(note.path + ": `#" + std::string(*anchor) + "` names no heading or block id in `" +
                                    found->id + "`; the link resolved to the note");
        }
      }
    } else {
      if (auto file = unread_file_named(unread, target_text, note.path)) {
        to_unread.emplace(target_text, std::move(*file));
      } else {
        dangling.insert(target_text);
      }
      // The raw target text serves as the id, both here and for the node written below, so several
      // links with the same unresolved text meet at one provisional node.
      target = {target_text, "Concept"};
    }
    // Swaps id and label together, before the table is chosen by the two labels. A reversed link
    // in note A to note B is thus stored as an edge from B to A, in the table for B's label to A's
    // label.
    if (reversed) std::swap(source, target);
    edge_rows(edges, rel_type, source.second, target.second)
        .push_back({std::move(source.first), std::move(target.first), std::move(properties)});
  };
  for (const ParsedNote& note : notes) {
    for (const NoteLink& link : note.links) {
      std::vector<std::pair<std::string, Value>> properties;
      for (const auto& [name, value] : link.properties) properties.emplace_back(name, Value::string(value));
      add_link(note, {note.id, note.label}, link.target, link.rel_type, link.external, link.reversed,
               std::move(properties));
    }
    for (const TableLink& link : note.constructs.table_links) {
      add_link(note, {note.id, note.label}, link.target, link.rel_type, false, false, link.properties);
    }
    // A construct link leaves from the first construct with its key; one whose construct is gone is dropped.
    for (const auto& [key, link] : note.construct_links) {
      const auto& nodes = note.constructs.nodes;
      // The key is unique only within its note; the edge's source id is the note's id followed by
      // the key.
      const auto construct = std::ranges::find(nodes, key, &ConstructNode::id);
      if (construct == nodes.end()) continue;
      std::vector<std::pair<std::string, Value>> properties;
      for (const auto& [name, value] : link.properties) properties.emplace_back(name, Value::string(value));
      add_link(note, {note.id + key, construct->label}, link.target, link.rel_type, link.external, link.reversed,
               std::move(properties));
    }
  }
  // Counted before the texts that name unread files are merged in, so the report's dangling figure
  // excludes texts found only in `to_unread`, while the `Concept` count below covers both groups.
  report.dangling_links = dangling.size();
  for (const auto& [text, file] : to_unread) {
    report.warnings.push_back("link to `" + text + "`: the file " + file +
                              " is in the vault but is not read as a note (no front matter under this dialect, an "
                              "opt-out, or an error listed above); the link ends at a provisional concept");
    dangling.insert(text);
  }
  add_node_count(report, "Concept", dangling.size());
  if (!dangling.empty()) {
    std::vector<std::vector<Value>> rows;
    for (const std::string& text : dangling) {
      // Texts in `to_unread` have had their own warning above, so they are not reported a second
      // time as dangling.
      if (!to_unread.contains(text)) report.warnings.push_back("dangling link: `" + text + "`");
      rows.push_back({Value::string(text), Value::boolean(true)});
    }
    if (auto loaded = load_nodes(graph, {"concept_id", "_provisional"}, std::move(rows), "Concept", "concept_id",
                                 std::nullopt, "preserve");
        !loaded) {
      return loaded;
    }
  }
  // Collected after the links have been added, so that a type made only by links counts as
  // present. The views point into the keys of `edges`, which are left in place.
  std::set<std::string_view> present;
  for (const auto& [key, rows] : edges) present.insert(std::get<0>(key));
  for (const auto& [type, defaults] : config.edge_defaults) {
    if (!present.contains(type)) {
      report.warnings.push_back("`edge_defaults:` declares `" + type + "`, but the vault has no edge of that type");
    }
  }
  for (auto& [key, rows] : edges) {
    const auto& [type, source_label, target_label] = key;
    // Repeats are removed before defaults are filled in. A row that lacks a property and one that
    // spells out its default value therefore still count as two rows.
    std::vector<EdgeRow> kept = distinct_rows(std::move(rows));
    if (const auto defaults = config.edge_defaults.find(type); defaults != config.edge_defaults.end()) {
      for (const auto& [name, value] : defaults->second) {
        // One flag for the whole table, so a default that meets many rows with a value of their
        // own gives one warning, not one per row. Rows without the property still receive the
        // default.
        bool carried = false;
        for (EdgeRow& row : kept) {
          if (std::ranges::find(row.properties, name, &std::pair<std::string, Value>::first) != row.properties.end()) {
            carried = true;
          } else {
            row.properties.emplace_back(name, value);
          }
        }
        if (carried) {
          report.warnings.push_back("`edge_defaults." + type + "." + name + "` names a property a `" + type +
                                    "` edge already carries; the edge's own value is kept");
        }
      }
    }
    // Counts add up across label pairs, because one edge type may have several tables. They are
    // taken after the repeats are gone.
    report.edges[type] += kept.size();
    // The rows of a table may carry different properties, but a frame needs one set of columns.
    // The sorted union of the names supplies it, and a row without a given property gets null
    // there.
    std::set<std::string> property_names;
    for (const EdgeRow& row : kept) {
      for (const auto& [name, value] : row.properties) property_names.insert(name);
    }
    std::vector<std::string> columns{"source_id", "target_id"};
    columns.insert(columns.end(), property_names.begin(), property_names.end());
    std::vector<std::vector<Value>> cells;
    cells.reserve(kept.size());
    for (EdgeRow& row : kept) {
      std::vector<Value> cell{Value::string(std::move(row.source_id)), Value::string(std::move(row.target_id))};
      for (const std::string& name : property_names) {
        const auto found = std::ranges::find(row.properties, name, &std::pair<std::string, Value>::first);
        cell.push_back(found == row.properties.end() ? Value::null() : found->second);
      }
      cells.push_back(std::move(cell));
    }
    auto frame = DataFrame::from_rows(std::move(columns), std::move(cells));
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto loaded = tessel::graph::engine::add_connections(graph, std::move(*frame), type, source_label, "source_id",
                                                           target_label, "target_id", std::nullopt, std::nullopt,
                                                           "update", false);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
  }
  return {};
}

}  // namespace

// Lowers ASCII letters, folds each run of spaces, hyphens and underscores into one hyphen, and
// trims hyphens at both ends. `_Data  Model-` first becomes `-data-model-` and then `data-model`.
// Slashes are kept, so a path and its stem have different slugs. Text made only of separators
// gives an empty string. Tables and targets must both go through this function to match.
std::string slugify_link_key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool separated = false;
  for (const char c : text) {
    if (c == ' ' || c == '-' || c == '_') {
      if (!separated) out.push_back('-');
      separated = true;
      continue;
    }
    separated = false;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  const std::size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

std::expected<VaultBuild, std::string> build_vault_graph(const std::filesystem::path& root, const VaultConfig& options,
                                                         unsigned threads) {
  std::vector<std::string> config_warnings;
  auto configured = load_vault_config_for_dialect(root, options, config_warnings);
  if (!configured) return std::unexpected(std::move(configured.error()));
  // From here on the loaded `config` applies, not the `options` passed in.
  const VaultConfig& config = *configured;
  auto walk = walk_bundle(root, config);
  if (!walk) return std::unexpected(std::move(walk.error()));
  std::vector<NoteFile> files;
  files.reserve(walk->notes.size());
  for (const BundleFile& file : walk->notes) files.push_back({file.rel_path, file.path});
  const VaultPatterns patterns;
  // A thread count of 0 means as many as the machine offers.
  ResolvedNotes resolved = resolve_vault_note_ids(
      files, config, patterns, threads > 0 ? threads : tessel::graph::parallel::available_parallelism());

  VaultBuild build;
  VaultBuildReport& report = build.report;
  report.errors = std::move(resolved.errors);
  for (const std::string& directory : walk->unreadable) report.errors.push_back("cannot list directory " + directory);
  report.warnings = std::move(resolved.warnings);
  report.warnings.insert(report.warnings.end(), config_warnings.begin(), config_warnings.end());
  report.files_scanned = walk->notes.size();
  report.concepts = resolved.notes.size();
  auto graph = tessel::graph::engine::new_empty_graph();
  // A vault without readable notes skips all the stages in this block, attachments and folders
  // included, and yields a graph without their nodes.
  if (!resolved.notes.empty()) {
    EdgeTables edges;
    PropertyPairs undeclared;
    // Starts with every declared pair. What is left when the stages given this set have run is
    // what the warnings further down name.
    for (const auto& [label, properties] : declared_types(config)) {
      for (const auto& [property, type] : properties) undeclared.emplace(label, property);
    }
    if (auto written = write_note_nodes(*graph, resolved.notes, config, report, undeclared); !written) {
      return std::unexpected(std::move(written.error()));
    }
    if (auto written = write_sources(*graph, resolved.notes, report); !written) {
      return std::unexpected(std::move(written.error()));
    }
    if (auto written = write_hubs(*graph, resolved.notes, config, report, edges); !written) {
      return std::unexpected(std::move(written.error()));
    }
    auto tag_hubs = build_tag_hubs(*graph, resolved.notes, config, report);
    if (!tag_hubs) return std::unexpected(std::move(tag_hubs.error()));
    merge_edge_tables(edges, std::move(*tag_hubs));
    auto folders = build_vault_folders(*graph, resolved.notes, walk->folder_index, config, report);
    if (!folders) return std::unexpected(std::move(folders.error()));
    merge_edge_tables(edges, std::move(*folders));
    auto attachments = build_vault_attachments(*graph, resolved.notes, walk->attachments, config, report);
    if (!attachments) return std::unexpected(std::move(attachments.error()));
    merge_edge_tables(edges, std::move(*attachments));
    // Must precede build_vault_links, which resolves anchors against this result. Only its edge
    // tables are moved out below; the rest is still read afterwards.
    auto structure = build_vault_structure(*graph, resolved.notes, config, declared_types(config), undeclared, report);
    if (!structure) return std::unexpected(std::move(structure.error()));
    merge_edge_tables(edges, std::move(structure->edge_tables));
    for (const auto& [label, property] : undeclared) {
      report.warnings.push_back("`vault.yaml` declares `types." + label + "." + property +
                                "`, but no note carries that label and property");
    }
    // The walked files minus those that became notes. The subtraction works on text, so a note's
    // path has to be spelled exactly like the walk's relative path.
    std::set<std::string> unread;
    for (const BundleFile& file : walk->notes) unread.insert(file.rel_path);
    for (const ParsedNote& note : resolved.notes) unread.erase(note.path);
    if (auto written = build_vault_links(*graph, resolved.notes, unread, config, *structure, report, edges); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  // Declarations apply to an empty vault too: their warnings say what no note carries.
  apply_vault_declarations(root, config.dialect, config.declaration.get(), graph, report);
  // Takes no report, so the warnings recorded next are complete: the last stage that was handed
  // the report has already run. A new stage that can warn belongs above that recording, or its
  // warnings would be missing from the saved graph.
  stamp_vault_provenance(*graph, root, *walk, config);
  // Saved with the graph, so that serving it from a cache repeats what was left out of it.
  tessel::graph::dir_graph::record_graph_build_diagnostics(*graph, kVaultBuildWarningKind, report.warnings);
  build.graph = std::move(graph);
  return build;
}

namespace {

// Gives, for example, `Concept 3, Source 1`; the map is sorted, so equal reports give equal text.
std::string count_map_text(const std::map<std::string, std::uint64_t>& counts) {
  if (counts.empty()) return "none";
  std::string out;
  for (const auto& [key, count] : counts) out += (out.empty() ? "" : ", ") + key + " " + std::to_string(count);
  return out;
}

// An empty list still prints its heading with `none`, so a reader can tell that there was nothing
// to report.
void append_section(std::string& out, const char* label, const std::vector<std::string>& messages) {
  if (messages.empty()) {
    out += std::string(label) + ": none\n";
    return;
  }
  out += std::string(label) + " (" + std::to_string(messages.size()) + "):\n";
  for (const std::string& message : messages) out += "  - " + message + "\n";
}

}  // namespace

// Lays the report out in a fixed order, the counts first and the errors and warnings last, since
// those two lists can run long.
std::string vault_build_report_text(const VaultBuildReport& report) {
  const auto line = [](const char* name, std::uint64_t value) { return std::string(name) + ": " + std::to_string(value) + "\n"; };
  std::string out = line("files scanned", report.files_scanned) + line("concepts", report.concepts);
  out += "nodes: " + count_map_text(report.nodes) + "\n";
  out += "edges: " + count_map_text(report.edges) + "\n";
  out += line("dangling links", report.dangling_links) + line("folder notes", report.folder_notes);
  out += "missing attachments: " + std::to_string(report.missing_attachments) + " (" +
         std::to_string(report.ambiguous_attachments) + " ambiguous)\n";
  out += line("indexes declared", report.indexes_declared) + line("text indexes built", report.text_indexes_built) +
         line("skills imported", report.skills_imported) + line("recipes imported", report.recipes_imported) +
         line("forced chunk splits", report.forced_chunk_splits);
  std::string targets;
  for (const auto& [type, column] : report.embed_targets) targets += (targets.empty() ? "" : ", ") + type + "." + column;
  out += "embed targets: " + (targets.empty() ? std::string("none") : targets) + "\n";
  append_section(out, "errors", report.errors);
  append_section(out, "warnings", report.warnings);
  return out;
}

}  // namespace vantrel::ingest::vault
