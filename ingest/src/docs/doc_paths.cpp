/*
 * Finds the document files below a root and derives from a path its format, its doc id and its
 * rank among files that share an id. One extension table decides both the format and the id, so an
 * entry added there changes both, while the rank compares against its own literals and has to be
 * extended separately. The functions work on the text of a path alone; only the walk in
 * `find_doc_files` reads the file system.
 */
#include "docs/doc_paths.hpp"

#include <array>
#include <utility>

#include "builder/shared/source_walk.hpp"
#include "parsers/shared/utf8.hpp"
#include "text/ascii_case.hpp"

namespace vantrel::ingest::docs {
namespace {

constexpr std::size_t kMaxExtensionBytes = 15;

constexpr std::array<std::pair<std::string_view, DocFormat>, 3> kDocExtensions = {{
    {"md", DocFormat::Markdown},
    {"mdx", DocFormat::Markdown},
    {"rst", DocFormat::Rst},
}};

std::string_view extension_after_last_dot(std::string_view path) {
  // The dot is looked for in the whole path, so "a.b/c" yields "b/c", which equals no known
  // extension.
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
}

// The path below the root with '/' between its components; components that are not valid UTF-8 are dropped.
std::optional<std::string> relative_text(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::filesystem::path relative = path.lexically_relative(root);
  // An empty result means no relative path exists, and it is tested first because `begin()` of an
  // empty path must not be dereferenced. A leading ".." means the path lies outside the root.
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  std::string text;
  for (const std::filesystem::path& component : relative) {
    const std::string& part = component.native();
    if (!is_valid_utf8(part)) continue;
    // Testing `text` rather than the position avoids a leading '/' when the first component was
    // dropped.
    if (!text.empty()) text.push_back('/');
    text += part;
  }
  return text;
}

}  // namespace

std::optional<DocFormat> doc_format_for_name(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A name whose only dot comes first, such as ".md", has no extension. ".." needs its own test
  // because its last dot is at index 1.
  if (dot == std::string_view::npos || dot == 0 || file_name == "..") return std::nullopt;
  const std::string_view extension = file_name.substr(dot + 1);
  if (extension.size() > kMaxExtensionBytes || !is_valid_utf8(extension)) return std::nullopt;
  for (const auto& [name, format] : kDocExtensions) {
    if (tessel::text::ascii_iequals(extension, name)) return format;
  }
  return std::nullopt;
}

std::string doc_id_for_path(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::string(path);
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& [name, format] : kDocExtensions) {
    // Only the last ending goes: "docs/guide.v2.MD" becomes "docs/guide.v2".
    if (tessel::text::ascii_iequals(extension, name)) return std::string(path.substr(0, dot));
  }
  return std::string(path);
}

int doc_extension_rank(std::string_view path) {
  const std::string_view extension = extension_after_last_dot(path);
  if (tessel::text::ascii_iequals(extension, "mdx")) return 0;
  if (tessel::text::ascii_iequals(extension, "md")) return 1;
  return 2;
}

std::vector<DocFile> find_doc_files(const std::filesystem::path& root) {
  std::vector<DocFile> files;
  DirectoryWalk walk = source_walk(root);
  while (auto entry = walk.next()) {
    if (entry->type != EntryType::regular) continue;
    const auto format = doc_format_for_name(entry->path.filename().native());
    if (!format) continue;
    auto path = relative_text(root, entry->path);
    if (!path) continue;
    files.push_back(DocFile{std::move(*path), entry->path, *format});
  }
  return files;
}

}  // namespace vantrel::ingest::docs
