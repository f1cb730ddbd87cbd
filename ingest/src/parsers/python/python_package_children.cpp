/*
 * Lists a package directory, sorts the entry names and keeps those that form child modules,
 * turning file names into module names.
 */
#include "parsers/python/python_package_children.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "dir_listing/directory_listing.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::python {
namespace {

// The extension after the last "." of a name, unless that dot leads the name.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name such as ".py" has its dot at 0 and so counts as having no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::vector<std::string> package_children(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  const auto listed = dir_listing::for_each_entry(directory, [&](const dir_listing::ListedEntry& entry) {
    names.emplace_back(entry.name);
  });
  if (listed.open_error) return {};
  // Directory order is unspecified, so sorting keeps the result stable between runs.
  std::sort(names.begin(), names.end());

  std::vector<std::string> children;
  for (const std::string& name : names) {
    const fs::path entry = directory / name;
    std::error_code status_error;
    // The error-code overload does not throw, so an entry deleted since the listing is skipped.
    const fs::file_status status = fs::status(entry, status_error);
    if (status_error) continue;
    if (fs::is_directory(status)) {
      if (fs::exists(entry / "__init__.py", status_error)) children.push_back(utf8_lossy(name));
      continue;
    }
    const std::string_view extension = extension_of(name);
    if (!fs::is_regular_file(status) || (extension != "py" && extension != "pyi")) continue;
    if (name == "__init__.py" || name == "__init__.pyi") continue;
    // For "utils.py" the length is 8 - 2 - 1 = 5, giving "utils". A module with both a .py and a
    // .pyi file appears twice.
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size() - 1);
    children.push_back(is_valid_utf8(stem) ? std::string(stem) : std::string());
  }
  return children;
}

}  // namespace vantrel::ingest::python
