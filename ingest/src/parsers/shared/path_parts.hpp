#pragma once

// A path split into components the way the standard path model reads it, for the parsers' stored paths and
// module paths. Only the text is examined, never the file system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest {

enum class PartKind { root, current, parent, normal };

struct PathPart {
  PartKind kind;
  std::string_view bytes;  // borrowed from the path text
};

// The components of a path: a leading "/" is the root, a "." counts only at the start of a relative path,
// empty components (doubled or trailing separators) vanish.
std::vector<PathPart> path_parts(std::string_view path);

// The file's components below the root, or none when the file does not lie under it.
std::optional<std::vector<PathPart>> parts_under(const std::vector<PathPart>& file, const std::vector<PathPart>& root);

// The components joined by "/", bytes that are not valid UTF-8 replaced by U+FFFD.
std::string join_lossy(const std::vector<PathPart>& parts);

// The last component when it is a plain name, else nothing.
std::optional<std::string_view> plain_file_name(const std::vector<PathPart>& parts);

// The bytes of every part, a plain name that is not valid UTF-8 dropped (module paths are text).
std::vector<std::string_view> text_parts(const std::vector<PathPart>& parts);

// A source file's path read against the build root, component by component; the parts borrow from the two
// texts given, which must outlive it.
struct RootedPath {
  std::vector<PathPart> file_parts;
  std::vector<PathPart> root_parts;
  std::optional<std::vector<PathPart>> under;  // the parts below the root; none when the file lies outside it
  std::optional<std::string_view> name;        // the last component when it is a plain name
  std::string stored;                          // `under` joined by "/", else the whole path; always valid UTF-8
  std::string filename;                        // `name` when it is valid UTF-8, else empty

  // The parts below the root, or all of the file's parts when it lies outside the root.
  const std::vector<PathPart>& relative_parts() const { return under ? *under : file_parts; }
};
RootedPath rooted_path(std::string_view file, std::string_view root);

}  // namespace vantrel::ingest
