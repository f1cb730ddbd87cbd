/*
 * Reads the markdown and reStructuredText files below a source root, turns them into Doc nodes and
 * ties these into the code graph. Both readers fill the same kind of record; the records are then
 * sorted, reduced to one per id, loaded as a single node table and passed to the mention, file and
 * project linking steps. The nodes go in first because the edges of the later steps refer to them
 * by id. Once duplicates are gone the record list no longer changes, so the later steps all see
 * the same documents.
 */
#include "docs/doc_ingest.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "datatypes/data_frame.hpp"
#include "docs/doc_file_read.hpp"
#include "docs/doc_kind.hpp"
#include "docs/doc_links.hpp"
#include "docs/doc_mentions.hpp"
#include "docs/doc_paths.hpp"
#include "docs/doc_record.hpp"
#include "docs/doc_text.hpp"
#include "docs/note_reader.hpp"
#include "docs/rst_structure.hpp"
#include "graph/engine/batch_writes.hpp"
#include "param/json_form.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::docs {
namespace {

using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;

// Upper bound on the headings stored for one document, in both formats; the first ones in the text
// are kept.
constexpr std::size_t kMaxHeadings = 64;

// The five columns every Doc row has, before the front-matter columns.
constexpr std::array<std::string_view, 5> kFixedColumns = {"concept_id", "title", "file_path", "kind", "headings"};

// The "%.*s" form takes an int length with each pointer, because a string view need not end in a
// zero byte.
void print_skip(std::string_view path, std::string_view reason) {
  std::fprintf(stderr, "[docs] skipped %.*s: %.*s\n", static_cast<int>(path.size()), path.data(),
               static_cast<int>(reason.size()), reason.data());
}

// Passes just the markdown files to the note reader. Front matter is made optional so that plain
// documents are read too, and the body is kept because headings, mentions and links are all taken
// from the record's text later. A file the reader skips is reported and yields no record.
std::vector<DocRecord> read_markdown(const std::vector<DocFile>& files) {
  std::vector<NoteFileRef> refs;
  for (const DocFile& file : files) {
    if (file.format == DocFormat::Markdown) refs.push_back(NoteFileRef{file.path, file.abs_path});
  }
  NoteOptions options = note_options_for_mode(0);
  options.require_front_matter = false;
  options.keep_body = true;
  NoteReading reading = read_vault_notes(refs, options);
  for (const NoteSkip& skip : reading.skipped) print_skip(skip.path, skip.reason);
  std::vector<DocRecord> records;
  records.reserve(reading.notes.size());
  for (VaultNote& note : reading.notes) {
    DocRecord record;
    record.id = doc_id_for_path(note.path);
    // The reader falls back to the whole file name for names not ending in a lower-case ".md"; a document is
    // titled by its name without any document ending instead.
    record.title =
        note.title == last_path_segment(note.path) ? std::string(last_path_segment(record.id)) : std::move(note.title);
    // The path may be moved only here, after the id and the title fallback have been worked out
    // from it.
    record.path = std::move(note.path);
    // A note without a body still becomes a record with empty text, so it gets a node but no
    // headings or links.
    record.text = note.body ? std::move(*note.body) : std::string();
    record.front_matter = std::move(note.properties);
    record.format = DocFormat::Markdown;
    records.push_back(std::move(record));
  }
  return records;
}

// Appends to the records that markdown reading produced. The title is the first heading, or the
// last segment of the id when the text has none. An unreadable file is reported and passed over,
// so it does not stop the rest.
void read_rst(const std::vector<DocFile>& files, std::vector<DocRecord>& records) {
  for (const DocFile& file : files) {
    if (file.format != DocFormat::Rst) continue;
    auto text = read_document_text(file.abs_path, kMaxDocumentBytes);
    if (!text) {
      print_skip(file.path, text.error());
      continue;
    }
    DocRecord record;
    record.id = doc_id_for_path(file.path);
    const std::vector<std::string> titles = rst_headings(*text);
    record.title = titles.empty() ? std::string(last_path_segment(record.id)) : titles.front();
    record.path = file.path;
    record.text = std::move(*text);
    record.format = DocFormat::Rst;
    records.push_back(std::move(record));
  }
}

// Sorts by id and keeps one record per id: .mdx before .md before .rst, then the path. Warns about every record
// dropped.
void keep_one_per_id(std::vector<DocRecord>& records) {
  // Sorting puts records with equal ids side by side, the preferred one first, so comparing each
  // record with the last one kept is enough to find duplicates. For example, guide.rst and
  // guide.md share the id "guide"; guide.md sorts first and is kept, and guide.rst is dropped.
  std::ranges::sort(records, [](const DocRecord& a, const DocRecord& b) {
    return std::forward_as_tuple(a.id, doc_extension_rank(a.path), a.path) <
           std::forward_as_tuple(b.id, doc_extension_rank(b.path), b.path);
  });
  std::vector<std::tuple<std::string, std::string, std::string>> dropped;
  std::vector<DocRecord> kept;
  kept.reserve(records.size());
  for (DocRecord& record : records) {
    if (!kept.empty() && kept.back().id == record.id) {
      // Copies the strings, because the old record list is replaced before the warnings are
      // printed.
      dropped.emplace_back(record.id, kept.back().path, record.path);
      continue;
    }
    kept.push_back(std::move(record));
  }
  records = std::move(kept);
  for (const auto& [id, kept_path, dropped_path] : dropped) {
    std::fprintf(stderr,
                 "[docs] warning: %s and %s both map to the doc id '%s'; keeping %s (.mdx > .md > .rst) and "
                 "ignoring %s\n",
                 kept_path.c_str(), dropped_path.c_str(), id.c_str(), kept_path.c_str(), dropped_path.c_str());
  }
}

// Gives null, not an empty list, when there are no headings. Otherwise the list is stored as JSON
// text, so the headings "Intro" and "Usage" become ["Intro","Usage"].
Value headings_value(const DocRecord& record) {
  std::vector<std::string> headings;
  if (record.format == DocFormat::Markdown) {
    headings = markdown_headings(record.text, kMaxHeadings);
  } else {
    headings = rst_headings(record.text);
    // The reader for this format takes no limit, so the surplus is cut off here.
    if (headings.size() > kMaxHeadings) headings.resize(kMaxHeadings);
  }
  if (headings.empty()) return Value::null();
  Value::List items;
  items.reserve(headings.size());
  for (std::string& heading : headings) items.push_back(Value::string(std::move(heading)));
  return property_value(Value::list(std::move(items)));
}

bool is_fixed_column(std::string_view key) { return std::ranges::find(kFixedColumns, key) != kFixedColumns.end(); }

// A front-matter key that names a fixed column would shadow it in the table; the fixed column keeps its value.
std::vector<std::string> front_matter_columns(const std::vector<DocRecord>& records) {
  std::vector<std::string> keys;
  for (const DocRecord& record : records) {
    for (const auto& [key, value] : record.front_matter) {
      if (!is_fixed_column(key)) keys.push_back(key);
    }
  }
  // The sort must come before the removal, since std::unique drops only neighbouring equals. It
  // also makes the column order independent of the order of the documents.
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Builds one table for all documents, so a row needs a cell for each front-matter key found in any
// of them. If one document has "status" and another "owner", the table has seven columns, the five
// fixed ones, then "owner" and "status", and each of the two rows holds one null. Cells must be
// pushed in the same order as the column names.
std::expected<void, std::string> load_doc_nodes(tessel::graph::dir_graph::DirGraph& graph,
                                                const std::vector<DocRecord>& records) {
  const std::vector<std::string> extra_columns = front_matter_columns(records);
  std::vector<std::string> names(kFixedColumns.begin(), kFixedColumns.end());
  names.insert(names.end(), extra_columns.begin(), extra_columns.end());
  std::vector<std::vector<Value>> rows;
  rows.reserve(records.size());
  for (const DocRecord& record : records) {
    std::vector<Value> row;
    row.reserve(names.size());
    row.push_back(Value::string(record.id));
    row.push_back(Value::string(record.title));
    row.push_back(Value::string(record.path));
    row.push_back(Value::string(std::string(doc_kind(record.id))));
    row.push_back(headings_value(record));
    // The last occurrence of a repeated key wins.
    std::map<std::string_view, const Value*> by_key;
    // The map holds views and pointers into the record's front matter, which stays unchanged while
    // the row is built.
    for (const auto& [key, value] : record.front_matter) by_key.insert_or_assign(key, &value);
    for (const std::string& column : extra_columns) {
      const auto found = by_key.find(column);
      row.push_back(found == by_key.end() ? Value::null() : property_value(*found->second));
    }
    rows.push_back(std::move(row));
  }
  auto frame = tessel::datatypes::DataFrame::from_rows(std::move(names), std::move(rows));
  if (!frame) return std::unexpected(std::move(frame.error()));
  auto loaded = tessel::graph::engine::add_nodes(graph, std::move(*frame), "Doc", "concept_id", "title", "update");
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return {};
}

}  // namespace

Value property_value(const Value& value) {
  if (!value.is(ValueKind::List) && !value.is(ValueKind::Map)) return value;
  // Writing JSON throws when a string is not valid UTF-8. Catching it here costs this one value
  // its text instead of failing the whole node load.
  try {
    return Value::string(tessel::param::value_to_tagged_json(value).dump());
  } catch (const nlohmann::json::exception&) {
    return Value::string(std::string());
  }
}

std::vector<std::string> markdown_headings(std::string_view text, std::size_t limit) {
  std::vector<std::string> headings;
  for_each_unfenced_line(text, [&](std::string_view line) {
    // Returning ends only this call; the walk still visits the remaining lines, which are then
    // ignored.
    if (headings.size() >= limit) return;
    std::string_view rest = trim_unicode_space(line);
    if (!rest.starts_with('#')) return;
    // For a line made only of '#' the search finds nothing and returns npos, so the length is
    // capped at the size and the rest becomes empty. "## Setup" loses two characters, then the
    // space, and leaves "Setup".
    rest.remove_prefix(std::min(rest.find_first_not_of('#'), rest.size()));
    rest = trim_unicode_space(rest);
    if (!rest.empty()) headings.emplace_back(rest);
  });
  return headings;
}

std::expected<void, std::string> ingest_docs(tessel::graph::dir_graph::DirGraph& graph,
                                             const std::filesystem::path& root,
                                             const std::optional<std::string>& project_id, bool verbose) {
  const std::vector<DocFile> files = find_doc_files(root);
  std::vector<DocRecord> records = read_markdown(files);
  read_rst(files, records);
  keep_one_per_id(records);
  // Without documents the graph is left untouched and the verbose summary is not printed either.
  if (records.empty()) return {};

  if (auto loaded = load_doc_nodes(graph, records); !loaded) return loaded;
  // An error from here on is returned without taking back the nodes and edges that are already
  // loaded.
  auto mentions = link_doc_mentions(graph, records);
  if (!mentions) return std::unexpected(std::move(mentions.error()));
  auto documents = link_doc_files(graph, records);
  if (!documents) return std::unexpected(std::move(documents.error()));
  // Stays zero in the summary when no project id was given.
  std::uint64_t has_doc = 0;
  if (project_id) {
    auto linked = link_project_docs(graph, *project_id, records);
    if (!linked) return std::unexpected(std::move(linked.error()));
    has_doc = *linked;
  }
  if (verbose) {
    // The records built here carry one of two formats, so the rst count is simply the remainder.
    const auto markdown = static_cast<std::size_t>(
        std::ranges::count(records, DocFormat::Markdown, [](const DocRecord& record) { return record.format; }));
    std::fprintf(stderr,
                 "[docs] ingested %zu doc(s) (%zu md/mdx, %zu rst); %llu MENTIONS, %llu DOCUMENTS, %llu HAS_DOC "
                 "edge(s)\n",
                 records.size(), markdown, records.size() - markdown, static_cast<unsigned long long>(*mentions),
                 static_cast<unsigned long long>(*documents), static_cast<unsigned long long>(has_doc));
  }
  return {};
}

}  // namespace vantrel::ingest::docs
