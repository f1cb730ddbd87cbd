/*
 * Connects documents with the files and documents they point to, and a project with its documents.
 * Link targets are picked out of each text by pattern, resolved against the document's own
 * directory into paths from the source root, and looked up among the given document ids or the
 * graph's File nodes. Matches are gathered in a batch and loaded together at the end; a link that
 * matches nothing is dropped silently.
 */
#include "docs/doc_links.hpp"

#include <set>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"
#include <re2/re2.h>

#include "builder/shared/text_pieces.hpp"
#include "docs/doc_edges.hpp"
#include "docs/doc_text.hpp"
#include "docs/symbol_nodes.hpp"
#include "parsers/shared/utf8.hpp"
#include "text/ascii_case.hpp"

namespace vantrel::ingest::docs {
namespace {

struct LinkPatterns {
  // The group takes the target up to white space or the closing bracket and leaves out a quoted
  // title, so [Setup](setup.md "How to") yields "setup.md".
  re2::RE2 markdown_link{"\\[[^\\]]*\\]\\(([^)\\s]+)(?:\\s+\"[^\"]*\")?\\)"};
  re2::RE2 doc_role{":doc:`([^`]+)`"};
};

// The patterns are compiled once, on first use; later calls share them.
const LinkPatterns& link_patterns() {
  static const LinkPatterns compiled;
  return compiled;
}

enum class RefKind : std::uint8_t { document, file };

struct DocRef {
  RefKind kind = RefKind::file;
  std::string path;
};

// The directory a document's relative links start from; a lone leading '/' leaves none.
std::string_view document_directory(std::string_view id) {
  // "docs/guide/intro" gives "docs/guide". An id without a slash gives an empty directory, so its
  // links start at the source root.
  const std::size_t slash = id.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return {};
  return id.substr(0, slash);
}

// The caller must pass the position of a real dot in the path, not npos.
bool has_markdown_ending(std::string_view path, std::size_t dot) {
  const std::string_view ending = path.substr(dot + 1);
  return tessel::text::ascii_iequals(ending, "md") || tessel::text::ascii_iequals(ending, "mdx");
}

void collect_rst_refs(std::string_view text, std::string_view directory, std::vector<DocRef>& refs) {
  for_each_match(link_patterns().doc_role, text, [&](std::span<const std::string_view> groups) {
    const std::string_view target = trim_unicode_space(explicit_reference_target(groups[1]));
    // A doc role names the document without its ending, so nothing is cut off here.
    if (auto path = resolve_doc_link(target, directory)) refs.push_back({RefKind::document, std::move(*path)});
  });
}

void collect_markdown_refs(std::string_view text, std::string_view directory, std::vector<DocRef>& refs) {
  for_each_unfenced_line(text, [&](std::string_view line) {
    for_each_match(link_patterns().markdown_link, line, [&](std::span<const std::string_view> groups) {
      // The match is a view into the line, so the byte before it can be read, except when the
      // match starts the line.
      if (groups[0].data() != line.data() && groups[0].data()[-1] == '!') return;  // an image
      auto path = resolve_doc_link(groups[1], directory);
      if (!path) return;
      // Document ids carry no ending, so a markdown ending is cut off before the lookup. In
      // "docs/guide/intro", the link "../setup.md" resolves to "docs/setup.md" and becomes the
      // document reference "docs/setup". Other targets keep their ending and are looked up as
      // files.
      const std::size_t dot = path->rfind('.');
      if (dot != std::string::npos && has_markdown_ending(*path, dot)) {
        path->resize(dot);
        refs.push_back({RefKind::document, std::move(*path)});
      } else {
        refs.push_back({RefKind::file, std::move(*path)});
      }
    });
  });
}

}  // namespace

// With the directory "docs/guide", "../api/./index.md#use" first loses "#use" and is joined to
// "docs/guide/../api/./index.md". The ".." then removes "guide" and the "." is skipped, which
// leaves "docs/api/index.md".
std::optional<std::string> resolve_doc_link(std::string_view target, std::string_view directory) {
  const std::size_t cut = target.find_first_of("?#");
  const std::string_view rest = target.substr(0, cut);
  if (rest.empty() || rest.find("://") != std::string_view::npos || rest.starts_with("mailto:")) return std::nullopt;
  std::string joined;
  if (rest.starts_with('/')) {
    joined = rest.substr(1);
  } else if (!directory.empty()) {
    joined.append(directory).append("/").append(rest);
  } else {
    joined = rest;
  }
  std::vector<std::string_view> kept;
  for (const std::string_view segment : split_all(joined, "/")) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(segment);
  }
  if (kept.empty()) return std::nullopt;
  return join(kept, "/");
}

std::expected<std::uint64_t, std::string> link_doc_files(tessel::graph::dir_graph::DirGraph& graph,
                                                         std::span<const DocRecord> documents) {
  // Holds views into the documents' ids, so the documents must outlive the set.
  hashing::FlatHashSet<std::string_view> doc_ids;
  for (const DocRecord& document : documents) doc_ids.insert(document.id);
  // Keeps all ids that share a bare file name, so that an ambiguous name can be told from a unique
  // one.
  hashing::FlatHashMap<std::string, std::vector<std::string>> files_by_name;
  for_each_symbol_node(graph, "File", [&](const std::string& id, const std::string*) {
    // File ids may use either slash, so both count as separators.
    const std::size_t separator = id.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? id : id.substr(separator + 1);
    files_by_name[name].push_back(id);
  });

  DocEdgeBatch batch;
  std::vector<DocRef> refs;
  for (const DocRecord& document : documents) {
    const std::string_view directory = document_directory(document.id);
    refs.clear();
    if (document.format == DocFormat::Rst) {
      collect_rst_refs(document.text, directory, refs);
    } else {
      collect_markdown_refs(document.text, directory, refs);
    }
    // Ordered by label, then id: Doc targets before File targets, each once.
    std::set<std::pair<std::string_view, std::string>> targets;
    for (DocRef& ref : refs) {
      if (ref.kind == RefKind::file) {
        const auto found = files_by_name.find(lookup_key(last_path_segment(ref.path)));
        // A file name shared by two files says nothing about which one is meant.
        if (found != files_by_name.end() && found->second.size() == 1) targets.emplace("File", found->second.front());
      } else if (ref.path != document.id && doc_ids.contains(std::string_view(ref.path))) {
        // The path may be moved out because the reference list is cleared before the next
        // document.
        targets.emplace("Doc", std::move(ref.path));
      }
    }
    // The set has already merged repeated links, so a document linking the same target twice hands
    // over one pair.
    for (const auto& [label, id] : targets) {
      batch[DocEdgeKey{"Doc", std::string(label), "DOCUMENTS"}].emplace_back(document.id, id);
    }
  }
  return add_doc_edges(graph, std::move(batch));
}

std::expected<std::uint64_t, std::string> link_project_docs(tessel::graph::dir_graph::DirGraph& graph,
                                                            std::string_view project_id,
                                                            std::span<const DocRecord> documents) {
  // Without this return, the batch entry made below would hand an empty table to the loader.
  if (documents.empty()) return 0;
  DocEdgeBatch batch;
  auto& pairs = batch[DocEdgeKey{"Project", "Doc", "HAS_DOC"}];
  hashing::FlatHashSet<std::string_view> seen;
  for (const DocRecord& document : documents) {
    // A repeated document id adds no second pair.
    if (seen.insert(document.id).second) pairs.emplace_back(std::string(project_id), document.id);
  }
  return add_doc_edges(graph, std::move(batch));
}

}  // namespace vantrel::ingest::docs
