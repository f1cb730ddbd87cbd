/*
 * Takes names, stems, extensions and relative paths from path text without asking the file system.
 * Final names and prefix matches go through the same filtered component list, so doubled or
 * trailing separators and inner "." components do not change their answers. ".." is kept and not
 * resolved.
 */
#include "parsers/shared/path_text.hpp"

#include <vector>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

// Components as a path walk sees them: "." components other than a leading one and empty components dropped.
std::vector<std::string> normal_components(const std::filesystem::path& path) {
  std::vector<std::string> components;
  for (const std::filesystem::path& part : path) {
    const std::string& text = part.native();
    // Iterating a path with a trailing separator ends in an empty element: "a/b/" yields "a", "b"
    // and "", and the last is skipped here.
    if (text.empty() || (text == "." && !components.empty())) continue;
    components.push_back(text);
  }
  return components;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::optional<std::string> final_name(const std::filesystem::path& path) {
  std::vector<std::string> components = normal_components(path);
  if (components.empty()) return std::nullopt;
  std::string& last = components.back();
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  // `last` is a reference into the vector, so the string would be copied without the move.
  return std::move(last);
}

std::string file_name_text(const std::filesystem::path& path) {
  std::optional<std::string> name = final_name(path);
  if (!name || !is_valid_utf8(*name)) return {};
  return std::move(*name);
}

std::optional<std::filesystem::path> strip_path_prefix(const std::filesystem::path& path,
                                                       const std::filesystem::path& base) {
  const std::vector<std::string> whole = normal_components(path);
  const std::vector<std::string> prefix = normal_components(base);
  // This bound lets the loop below index `whole` by the prefix's positions.
  if (prefix.size() > whole.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (whole[i] != prefix[i]) return std::nullopt;
  }
  std::filesystem::path rest;
  // Equal paths leave `rest` empty, which differs from the nullopt of a path outside `base`.
  for (std::size_t i = prefix.size(); i < whole.size(); ++i) rest /= whole[i];
  return rest;
}

std::string display_relative(const std::filesystem::path& path, const std::filesystem::path& base) {
  if (std::optional<std::filesystem::path> relative = strip_path_prefix(path, base)) return path_text(*relative);
  return path_text(path);
}

std::string_view file_stem(std::string_view name) {
  // Without this case the search would find the second dot and return "." as the stem.
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  // A sole leading dot belongs to the name, so ".bashrc" is its own stem; "a.tar.gz" loses its
  // last suffix and gives "a.tar".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::optional<std::string_view> path_extension(std::string_view path) {
  // The final component, ignoring empty components and "." components (a trailing "/." names the directory).
  std::string_view last;
  // Reads components from the end until one names something: "src/a.txt/." skips "." and stops at
  // "a.txt", whose extension is "txt".
  while (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
    if (component.empty() || component == ".") continue;
    last = component;
    break;
  }
  if (last.empty() || last == "..") return std::nullopt;
  const std::size_t dot = last.rfind('.');
  // As in file_stem, a leading dot starts no extension, so ".bashrc" has none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view extension = last.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  return extension;
}

}  // namespace vantrel::ingest
