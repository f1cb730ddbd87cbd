/*
 * Turns a file path and a build root into the facts of a Python module: its dotted name, its test
 * flag and the path texts. python_file_facts splits both paths once through rooted_path and hands
 * the pieces to the helpers. python_root_name runs the same root_name_of, so its result matches
 * the prefix module_path puts in front.
 */
#include "parsers/python/python_file_facts.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::python {
namespace {

// The name up to its last "."; a name whose only "." leads it is its own stem.
std::string_view stem_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// A name that is not valid UTF-8 counts as none, and one made only of dots ends up empty; ".work"
// gives "work".
std::string_view root_name_of(const std::vector<PathPart>& root) {
  std::string_view root_name;
  if (auto name = plain_file_name(root); name && is_valid_utf8(*name)) root_name = *name;
  while (root_name.starts_with('.')) root_name.remove_prefix(1);
  return root_name;
}

std::string module_path(const std::vector<PathPart>& relative, const std::vector<PathPart>& root) {
  std::vector<std::string_view> parts;
  for (const PathPart& part : relative) {
    if (part.kind == PartKind::normal && !is_valid_utf8(part.bytes)) continue;
    parts.push_back(part.bytes);
  }
  if (!parts.empty()) {
    std::string_view& last = parts.back();
    if (last.ends_with(".pyi")) {
      last.remove_suffix(4);
    } else if (last.ends_with(".py")) {
      last.remove_suffix(3);
    }
    // "pkg/__init__.py" becomes "pkg"; an __init__ directly in the root leaves no parts, so the
    // root name alone is the module.
    if (last == "__init__") parts.pop_back();
  }
  const std::string_view root_name = root_name_of(root);

  std::string module;
  if (parts.empty()) return std::string(root_name);
  // Under a root "app", "pkg/mod.py" gives "app.pkg.mod", but "app/mod.py" gives "app.mod", not
  // "app.app.mod".
  if (!root_name.empty() && root_name != parts.front()) module.append(root_name).append(".");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) module.push_back('.');
    module.append(parts[i]);
  }
  return module;
}

bool is_test_file(std::string_view filename, std::optional<std::string_view> name, std::string_view stored) {
  if (filename.size() >= 5 && filename.starts_with("test_")) return true;
  if (name) {
    const std::string_view stem = stem_of(*name);
    if (stem.size() >= 5 && stem.ends_with("_test") && is_valid_utf8(stem)) return true;
  }
  return stored.find("/tests/") != std::string_view::npos || stored.starts_with("tests/");
}

}  // namespace

FileFacts python_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  facts.module = module_path(path.relative_parts(), path.root_parts);
  // Has to run before the two moves below, which take away the texts it reads.
  facts.is_test = is_test_file(path.filename, path.name, path.stored);
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

std::string python_root_name(const std::filesystem::path& root) {
  return std::string(root_name_of(rooted_path(root.native(), root.native()).root_parts));
}

}  // namespace vantrel::ingest::python
