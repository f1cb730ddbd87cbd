/*
 * Decides by text alone whether a changed path is dropped: first by fragments found anywhere in
 * the path, then by the extension of its last component. The file system is not consulted.
 */
#include "server/watch/watch_filter.hpp"

#include "server/support/quoted.hpp"

namespace ferrule::watch {

WatchFilter WatchFilter::standard() {
  WatchFilter filter;
  // The closing slash limits a fragment to paths below the directory: "/src/build/a.o" matches
  // "/build/", but "/src/build" itself does not.
  filter.ignored_fragments = {"/.git/", "/target/", "/node_modules/", "/__pycache__/",
                              "/.venv/", "/build/",  "/dist/",         "/.DS_Store"};
  filter.ignored_extensions = {"pyc", "pyo", "swp", "swo", "tmp"};
  return filter;
}

bool WatchFilter::is_ignored(std::string_view path) const {
  if (support::is_valid_utf8(path)) {
    for (const std::string& fragment : ignored_fragments) {
      if (path.find(fragment) != std::string_view::npos) return true;
    }
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  // Only the part after the last dot counts, compared case-sensitively: "a.tar.tmp" gives "tmp".
  const std::string_view extension = name.substr(dot + 1);
  if (!support::is_valid_utf8(extension)) return false;
  for (const std::string& ignored : ignored_extensions) {
    if (extension == ignored) return true;
  }
  return false;
}

}  // namespace ferrule::watch
