/*
 * Derives the folder tree of a vault from the paths of its notes. It collects the folders, finds
 * the notes that stand for them, loads `Folder` nodes for the rest and then works out what
 * contains what. Nodes go straight into the graph, while edges are handed back as tables. Lookups
 * are keyed by views into the notes' paths, so the notes must stay unchanged while it runs.
 */
#include "vault/vault_folders.hpp"

#include <set>
#include <unordered_map>

#include "datatypes/data_frame.hpp"
#include "docs/doc_file_read.hpp"
#include "graph/engine/batch_writes.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;

std::string_view name_of(std::string_view folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == std::string_view::npos ? folder : folder.substr(slash + 1);
}

// `a/b` gives `a`, and `a` gives none, since the vault's root is not a folder here. The result is
// a view into the argument.
std::optional<std::string_view> parent_of(std::string_view folder) {
  const std::size_t slash = folder.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return folder.substr(0, slash);
}

std::string_view note_stem(std::string_view path) { return path.ends_with(".md") ? path.substr(0, path.size() - 3) : path; }

std::optional<std::string_view> folder_of_note(std::string_view path) { return parent_of(note_stem(path)); }

// The title (first heading) and description (first other line) of a folder's index.md.
std::pair<std::optional<std::string>, std::optional<std::string>> index_texts(const std::filesystem::path& file) {
  auto text = docs::read_document_text(file, docs::kMaxDocumentBytes);
  std::optional<std::string> title, description;
  bool title_seen = false;
  // An unreadable file gives neither text, and the folder then falls back on its own name as
  // title.
  if (!text) return {title, description};
  std::string_view rest = *text;
  while (!rest.empty() && !(title_seen && description)) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (line.empty()) continue;
    // One to six hashes make a heading when a space, a tab or the end of the line follows: `##
    // Plans` is one, while `#tag` and a line with seven hashes count as description. For a line of
    // hashes alone the search gives npos, which min turns into the line's length.
    const std::size_t hashes = std::min(line.find_first_not_of('#'), line.size());
    const bool heading = hashes >= 1 && hashes <= 6 &&
                         (hashes == line.size() || line[hashes] == ' ' || line[hashes] == '\t');
    if (heading) {
      if (!title_seen) {
        // A heading without words still uses up the title's place, so a later heading is not taken
        // instead.
        title_seen = true;
        const std::string_view words = trim_unicode_space(line.substr(hashes));
        if (!words.empty()) title = std::string(words);
      }
    } else if (!description) {
      description = std::string(line);
    }
  }
  return {title, description};
}

}  // namespace

std::expected<EdgeTables, std::string> build_vault_folders(tessel::graph::dir_graph::DirGraph& graph,
                                                           const std::vector<ParsedNote>& notes,
                                                           const std::map<std::string, std::filesystem::path>& folder_index,
                                                           const VaultConfig& config, VaultBuildReport& report) {
  EdgeTables edges;
  std::set<std::string_view> folders;
  for (const ParsedNote& note : notes) {
    // For `a/b/c.md` this adds `a/b` and then `a`. A folder with no note anywhere beneath it does
    // not appear.
    for (auto folder = folder_of_note(note.path); folder; folder = parent_of(*folder)) {
      if (!folders.insert(*folder).second) break;  // its ancestors are in already
    }
  }
  if (folders.empty()) return edges;
  std::unordered_map<std::string_view, const ParsedNote*> by_stem;
  for (const ParsedNote& note : notes) by_stem.try_emplace(note_stem(note.path), &note);
  std::unordered_map<std::string_view, const ParsedNote*> folder_note;  // folder -> its note
  std::unordered_map<std::string_view, std::string_view> folder_of_folder_note;  // the note's stem -> folder
  if (config.match_folder_notes) {
    // Folder `a/b` can be described by `a/b.md` beside it or by `a/b/b.md` inside it. The one
    // beside it wins; having both adds an error to the report but does not stop the build.
    for (const std::string_view folder : folders) {
      const auto sibling = by_stem.find(folder);
      const auto inner = by_stem.find(std::string(folder) + "/" + std::string(name_of(folder)));
      const ParsedNote* chosen = nullptr;
      if (sibling != by_stem.end()) {
        chosen = sibling->second;
        if (inner != by_stem.end()) {
          const std::string f(folder);
          report.errors.push_back("folder note declared twice for `" + f + "/`: `" + f + ".md` and `" + f + "/" +
                                  std::string(name_of(folder)) + ".md`; `" + f + ".md` is used");
        }
      } else if (inner != by_stem.end()) {
        chosen = inner->second;
      }
      if (chosen == nullptr) continue;
      folder_note[folder] = chosen;
      folder_of_folder_note[note_stem(chosen->path)] = folder;
    }
  }
  report.folder_notes = folder_note.size();

  std::vector<std::vector<Value>> rows;
  for (const std::string_view folder : folders) {
    // A folder with a folder note gets no `Folder` node, because the note takes its place in the
    // edges below.
    if (folder_note.contains(folder)) continue;
    std::optional<std::string> title, description;
    if (const auto index = folder_index.find(std::string(folder)); index != folder_index.end()) {
      std::tie(title, description) = index_texts(index->second);
    }
    rows.push_back({Value::string(std::string(folder)), Value::string(title.value_or(std::string(name_of(folder)))),
                    description ? Value::string(*description) : Value::null()});
  }
  if (!rows.empty()) {
    // The rows are counted before from_rows takes them by move, after which their number can no
    // longer be relied on.
    report.nodes["Folder"] += rows.size();
    auto frame = tessel::datatypes::DataFrame::from_rows({"id", "title", "description"}, std::move(rows));
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto loaded = tessel::graph::engine::add_nodes(graph, std::move(*frame), "Folder", "id", "title", "update");
    if (!loaded) return std::unexpected(std::move(loaded.error()));
  }

  for (const ParsedNote& note : notes) {
    std::optional<std::string_view> container;
    // A folder note is placed where its folder stands: `a/b/b.md` goes into `a`, not into `a/b`.
    // If that folder is at the top there is no container and no edge is made.
    if (const auto owned = folder_of_folder_note.find(note_stem(note.path)); owned != folder_of_folder_note.end()) {
      container = parent_of(owned->second);
    } else {
      container = folder_of_note(note.path);
    }
    if (!container) continue;
    if (const auto parent_note = folder_note.find(*container); parent_note != folder_note.end()) {
      const ParsedNote& x = *parent_note->second;
      // The setting swaps the labels along with the ids, since the table's key names the source
      // label first.
      if (config.parent_to_child) {
        edge_rows(edges, config.folder_note_edge, x.label, note.label).push_back({x.id, note.id, {}});
      } else {
        edge_rows(edges, config.folder_note_edge, note.label, x.label).push_back({note.id, x.id, {}});
      }
    } else {
      edge_rows(edges, "CONTAINS", "Folder", note.label).push_back({std::string(*container), note.id, {}});
    }
  }
  // Links the folders that have a node of their own; the others were linked through their notes
  // above. The parent is in `folders` as well, because the collecting loop adds ancestors, so a
  // parent without a folder note has its own row. These edges run from parent to child whatever
  // `parent_to_child` says.
  for (const std::string_view folder : folders) {
    if (folder_note.contains(folder)) continue;
    const auto parent = parent_of(folder);
    if (!parent) continue;
    if (const auto parent_note = folder_note.find(*parent); parent_note != folder_note.end()) {
      edge_rows(edges, "CONTAINS", parent_note->second->label, "Folder").push_back({parent_note->second->id, std::string(folder), {}});
    } else {
      edge_rows(edges, "CONTAINS", "Folder", "Folder").push_back({std::string(*parent), std::string(folder), {}});
    }
  }
  return edges;
}

}  // namespace vantrel::ingest::vault
