/*
 * Matches the attachment references of the parsed notes with the vault's files and turns them into
 * graph nodes and edge rows. build_vault_attachments first walks the notes, gathering found files,
 * unresolved targets and edges by path; then it writes the found files as nodes, and after them
 * placeholder nodes for the unresolved targets. The edges are returned to the caller, not written
 * here. Counts and warnings go into the report.
 */
#include "vault/vault_attachments.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>

#include "datatypes/civil_date.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/local_datetime.hpp"
#include "graph/engine/batch_writes.hpp"
#include "vault/link_extraction.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;

// Extensions are written in lower case and without the dot, because mime_type_for_extension
// compares them exactly.
constexpr std::array<std::pair<std::string_view, std::string_view>, 43> kMimeTypes = {{
    {"md", "text/markdown"}, {"markdown", "text/markdown"}, {"txt", "text/plain"}, {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"}, {"htm", "text/html"}, {"html", "text/html"}, {"json", "application/json"},
    {"yml", "application/yaml"}, {"yaml", "application/yaml"}, {"xml", "application/xml"}, {"pdf", "application/pdf"},
    {"zip", "application/zip"}, {"gz", "application/gzip"},
    {"doc", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"},
    {"svg", "image/svg+xml"}, {"bmp", "image/bmp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    {"ico", "image/vnd.microsoft.icon"}, {"avif", "image/avif"}, {"heic", "image/heic"}, {"mp4", "video/mp4"},
    {"mov", "video/quicktime"}, {"webm", "video/webm"}, {"mp3", "audio/mpeg"}, {"wav", "audio/wav"},
    {"ogg", "audio/ogg"}, {"m4a", "audio/mp4"}, {"ttf", "font/ttf"}, {"woff2", "font/woff2"}}};

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Judges by the text after the last dot, with ASCII capitals lowered first: "Photo.PNG" is looked
// up as "png". A name without a dot, or ending in one, has no extension to look up.
std::string_view mime_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return mime_type_for_extension(extension);
}

// Only these four types count as images. "logo.svg" has the type image/svg+xml and still becomes
// an "Attachment".
std::string label_of_mime(std::string_view mime) {
  return mime == "image/png" || mime == "image/gif" || mime == "image/jpeg" || mime == "image/webp" ? "Image"
                                                                                                     : "Attachment";
}

Value mtime_value(const std::optional<std::int64_t>& modified) {
  if (!modified) return Value::null();
  auto time = tessel::datatypes::local_datetime_from_epoch_seconds(*modified, 0);
  return time ? Value::timestamp(*time) : Value::null();
}

// One found file, however many notes refer to it. `file` points into the caller's attachments
// vector, and `texts` is filled for images only.
struct Entry {
  std::string label;
  std::string mime;
  const BundleFile* file = nullptr;
  std::vector<std::string> texts;
};

// The label comes from the extension in the reference, so a missing "a.png" still becomes an
// "Image" node.
struct Unresolved {
  std::string label;
  bool ambiguous = false;
};

std::expected<void, std::string> write_group(tessel::graph::dir_graph::DirGraph& graph, const std::string& label,
                                             std::vector<std::string> columns, std::vector<std::vector<Value>> rows,
                                             std::string_view conflict, VaultBuildReport& report) {
  // Must come before the frame is built, since `rows` is moved from there. The count is added even
  // if the load then fails.
  report.nodes[label] += rows.size();
  auto frame = tessel::datatypes::DataFrame::from_rows(std::move(columns), std::move(rows));
  if (!frame) return std::unexpected(std::move(frame.error()));
  auto loaded = tessel::graph::engine::add_nodes(graph, std::move(*frame), label, "path", "title", conflict);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return {};
}

}  // namespace

std::string_view mime_type_for_extension(std::string_view extension) {
  for (const auto& [known, mime] : kMimeTypes) {
    if (known == extension) return mime;
  }
  return "application/octet-stream";
}

std::expected<EdgeTables, std::string> build_vault_attachments(tessel::graph::dir_graph::DirGraph& graph,
                                                               const std::vector<ParsedNote>& notes,
                                                               const std::vector<BundleFile>& attachments,
                                                               const VaultConfig& config, VaultBuildReport& report) {
  EdgeTables edges;
  // With collection switched off, the graph and the report stay untouched.
  if (!config.collect_attachments) return edges;
  // Keys and pointers in both indexes refer into `attachments`, which must not change while they
  // are in use.
  std::unordered_map<std::string_view, const BundleFile*> by_path;
  std::unordered_map<std::string_view, std::vector<const BundleFile*>> by_name;
  for (const BundleFile& file : attachments) {
    by_path.emplace(file.rel_path, &file);
    by_name[file_name(file.rel_path)].push_back(&file);
  }
  std::map<std::string, Entry> entries;
  std::map<std::string, Unresolved> unresolved;
  std::map<std::string, std::string> warnings;
  for (const ParsedNote& note : notes) {
    const std::size_t slash = note.path.rfind('/');
    const std::string_view folder = slash == std::string::npos ? std::string_view() : std::string_view(note.path).substr(0, slash);
    // Per note: the (target, section, alt) triples already made edges, and the edges per group so far.
    std::set<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> handled;
    std::map<std::string_view, std::int64_t> ordinals;
    for (const AttachmentRef& ref : note.attachment_refs) {
      std::string_view trimmed = ref.target;
      while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
      const BundleFile* found = nullptr;
      bool ambiguous = false;
      // Tries up to three places in turn. For "img/x.png" in the note "docs/n.md" these are
      // "docs/img/x.png", then "img/x.png" from the vault root, then a file named "x.png" in any
      // folder. A leading slash skips the first place, and for a note at the root it would equal
      // the second.
      if (!ref.target.starts_with('/') && !folder.empty()) {
        if (const auto hit = by_path.find(normalise_vault_path(std::string(folder) + "/" + std::string(trimmed))); hit != by_path.end()) found = hit->second;
      }
      const std::string root_candidate = normalise_vault_path(trimmed);
      if (found == nullptr) {
        if (const auto hit = by_path.find(root_candidate); hit != by_path.end()) {
          found = hit->second;
        } else if (const auto named = by_name.find(file_name(root_candidate)); named != by_name.end()) {
          // The bare name settles the matter only when a single file bears it; with two or more,
          // the reference stays unresolved and none is picked.
          if (named->second.size() == 1) {
            found = named->second.front();
          } else {
            ambiguous = true;
          }
        }
      }
      // An unresolved target is known by its path from the root. That path was just looked up in
      // by_path without success, so it cannot equal the path of a found file, and the two node
      // groups written below never overlap.
      const std::string target = found != nullptr ? found->rel_path : root_candidate;
      const std::string_view mime = mime_of(file_name(target));
      const std::string label = label_of_mime(mime);
      if (found != nullptr) {
        Entry& entry = entries[target];
        entry.label = label;
        entry.mime = std::string(mime);
        entry.file = found;
        if (label == "Image") {
          // Collects the alt text and the note's title, each distinct text once and in order of
          // appearance. An image with alt "Plan" in the note "Trip" and no alt in "Home" ends up
          // with "Plan", "Trip", "Home".
          for (const std::string* text : {ref.text ? &*ref.text : nullptr, &note.title}) {
            if (text != nullptr && !text->empty() && std::ranges::find(entry.texts, *text) == entry.texts.end()) {
              entry.texts.push_back(*text);
            }
          }
        }
      } else if (unresolved.try_emplace(target, Unresolved{label, ambiguous}).second) {
        // Runs only for the first reference to a target, so a file missing from ten notes gives
        // one warning.
        if (ambiguous) {
          std::string names;
          for (const BundleFile* file : by_name.at(file_name(root_candidate))) {
            names += (names.empty() ? "`" : ", `") + file->rel_path + "`";
          }
          warnings[target] = "missing attachment `" + target + "`: the filename matches " + names +
                             " \xE2\x80\x94 qualify it";
        } else {
          warnings[target] = "missing attachment: `" + target + "`";
        }
      }
      // A repeat with the same target, section and alt text within one note adds no edge and uses
      // up no ordinal. The same target under another section does get its own edge.
      if (!handled.emplace(target, ref.section, ref.text).second) continue;
      const std::string_view edge = label == "Image" ? "HAS_IMAGE" : "HAS_ATTACHMENT";
      auto& rows = edge_rows(edges, edge, note.label, label);
      // Ordinals start at 0 in each note and run separately per edge type: an image, a PDF and
      // another image get HAS_IMAGE 0, HAS_ATTACHMENT 0 and HAS_IMAGE 1. Unresolved targets get
      // edges too, which lead to the placeholder nodes.
      EdgeRow row{note.id, target, {{"ordinal", Value::int64(ordinals[edge]++)}}};
      if (ref.text) row.properties.emplace_back("alt", Value::string(*ref.text));
      if (ref.section) row.properties.emplace_back("section", Value::string(*ref.section));
      rows.push_back(std::move(row));
    }
  }
  for (const std::string label : {"Attachment", "Image"}) {
    std::vector<std::vector<Value>> rows;
    for (const auto& [path, entry] : entries) {
      if (entry.label != label) continue;
      // The order of the values must follow `columns` below, with the image text last in both.
      std::vector<Value> row{Value::string(path), Value::string(std::string(file_name(path))), Value::string(entry.mime),
                             Value::int64(static_cast<std::int64_t>(entry.file->size)), mtime_value(entry.file->modified)};
      if (label == "Image") {
        std::string text;
        // Joins with line breaks between the texts; the test for an empty `text` holds only before
        // the first, as empty texts are never collected.
        for (const std::string& line : entry.texts) (text.empty() ? text : text += '\n') += line;
        row.push_back(Value::string(std::move(text)));
      }
      rows.push_back(std::move(row));
    }
    // Without this, write_group would enter a zero count for the label in the report and load an
    // empty frame.
    if (rows.empty()) continue;
    std::vector<std::string> columns{"path", "title", "mime", "size_bytes", "mtime"};
    if (label == "Image") columns.emplace_back("text");
    if (auto written = write_group(graph, label, std::move(columns), std::move(rows), "update", report); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  // Counts distinct targets, not references. Ambiguous ones are included here and also counted on
  // their own.
  report.missing_attachments = unresolved.size();
  report.ambiguous_attachments =
      static_cast<std::uint64_t>(std::ranges::count_if(unresolved, [](const auto& entry) { return entry.second.ambiguous; }));
  for (const std::string label : {"Attachment", "Image"}) {
    std::vector<std::vector<Value>> rows;
    for (const auto& [target, entry] : unresolved) {
      if (entry.label != label) continue;
      rows.push_back({Value::string(target), Value::string(std::string(file_name(target))), Value::boolean(true),
                      Value::boolean(true)});
    }
    if (rows.empty()) continue;
    if (auto written = write_group(graph, label, {"path", "title", "_provisional", "missing"}, std::move(rows), "preserve",
                                   report);
        !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  // The map is ordered by target, so the warnings come out in that order, whichever note mentioned
  // a target first.
  for (auto& [target, text] : warnings) report.warnings.push_back(std::move(text));
  return edges;
}

}  // namespace vantrel::ingest::vault
