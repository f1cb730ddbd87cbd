#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docs/doc_record.hpp"

namespace vantrel::ingest::docs {

// One document file found below the source root.
struct DocFile {
  std::string path;  // relative to the root, components joined by '/'
  std::filesystem::path abs_path;
  DocFormat format = DocFormat::Markdown;
};

// The format a file name's extension gives ("md" and "mdx" markdown, "rst" reStructuredText, any ASCII case),
// or none.
std::optional<DocFormat> doc_format_for_name(std::string_view file_name);

// The path without a ".md", ".mdx" or ".rst" ending (any ASCII case); any other path unchanged.
std::string doc_id_for_path(std::string_view path);

// Which of several files sharing a doc id wins, lowest first: 0 for ".mdx", 1 for ".md", 2 for anything else.
int doc_extension_rank(std::string_view path);

// The regular files below the root whose extension names a document format, in walk order. Symbolic links are
// neither followed nor taken, directories are pruned as the source walk prunes them, unreadable entries are
// passed over.
std::vector<DocFile> find_doc_files(const std::filesystem::path& root);

}  // namespace vantrel::ingest::docs
