#include "parsers/python/python_package_children.hpp"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::python {
namespace {

// The extension after the last "." of a name, unless that dot leads the name.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::vector<std::string> package_children(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  {
    // Listed with opendir/readdir, not a directory iterator: the library's iterator allocates inside functions
    // that may not throw, so memory refused there ends the process instead of failing the parse.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (listing == nullptr) return {};
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end());

  std::vector<std::string> children;
  for (const std::string& name : names) {
    const fs::path entry = directory / name;
    std::error_code status_error;
    const fs::file_status status = fs::status(entry, status_error);
    if (status_error) continue;
    if (fs::is_directory(status)) {
      if (fs::exists(entry / "__init__.py", status_error)) children.push_back(utf8_lossy(name));
      continue;
    }
    const std::string_view extension = extension_of(name);
    if (!fs::is_regular_file(status) || (extension != "py" && extension != "pyi")) continue;
    if (name == "__init__.py" || name == "__init__.pyi") continue;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size() - 1);
    children.push_back(is_valid_utf8(stem) ? std::string(stem) : std::string());
  }
  return children;
}

}  // namespace vantrel::ingest::python
