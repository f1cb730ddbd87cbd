/*
 * Splits path text at "/" into typed parts, then compares, joins and filters those parts.
 * rooted_path ties the steps together: it splits file and root, matches them part by part and
 * derives the stored path and file name from the result. Parts are views into the given text,
 * while joined results own their bytes.
 */
#include "parsers/shared/path_parts.hpp"

#include <algorithm>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

bool same_part(const PathPart& a, const PathPart& b) { return a.kind == b.kind && a.bytes == b.bytes; }

}  // namespace

std::vector<PathPart> path_parts(std::string_view path) {
  std::vector<PathPart> parts;
  std::size_t at = 0;
  if (path.starts_with('/')) {
    parts.push_back({PartKind::root, "/"});
    at = 1;
  }
  // `at` may equal the size, which yields one empty component that is dropped; the next step
  // passes the end and stops. "a//b/" gives "a" and "b".
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view component = path.substr(at, end - at);
    if (component == ".") {
      // "./a/./b" keeps its first "." and loses the second; in "/./a" the root part already stands
      // first, so the "." goes.
      if (parts.empty()) parts.push_back({PartKind::current, component});
    } else if (component == "..") {
      parts.push_back({PartKind::parent, component});
    } else if (!component.empty()) {
      parts.push_back({PartKind::normal, component});
    }
    at = end + 1;
  }
  return parts;
}

std::optional<std::vector<PathPart>> parts_under(const std::vector<PathPart>& file, const std::vector<PathPart>& root) {
  // The size test comes first because std::equal reads as many parts of `file` as `root` has.
  // Matching whole parts keeps "/src/ab" from lying under "/src/a".
  if (root.size() > file.size() || !std::equal(root.begin(), root.end(), file.begin(), same_part)) return std::nullopt;
  return std::vector<PathPart>(file.begin() + static_cast<std::ptrdiff_t>(root.size()), file.end());
}

std::string join_lossy(const std::vector<PathPart>& parts) {
  std::string joined;
  for (const PathPart& part : parts) {
    // The root part is itself "/", so "/" and "a" join to "/a" without a doubled separator.
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined.append(part.bytes);
  }
  return utf8_lossy(joined);
}

std::optional<std::string_view> plain_file_name(const std::vector<PathPart>& parts) {
  if (parts.empty() || parts.back().kind != PartKind::normal) return std::nullopt;
  return parts.back().bytes;
}

std::vector<std::string_view> text_parts(const std::vector<PathPart>& parts) {
  std::vector<std::string_view> texts;
  for (const PathPart& part : parts) {
    if (part.kind == PartKind::normal && !is_valid_utf8(part.bytes)) continue;
    texts.push_back(part.bytes);
  }
  return texts;
}

RootedPath rooted_path(std::string_view file, std::string_view root) {
  RootedPath path;
  path.file_parts = path_parts(file);
  path.root_parts = path_parts(root);
  path.under = parts_under(path.file_parts, path.root_parts);
  path.stored = path.under ? join_lossy(*path.under) : utf8_lossy(file);
  // Splitting treats a backslash as an ordinary byte, so it is replaced after the root has been
  // matched; `name` keeps it.
  std::replace(path.stored.begin(), path.stored.end(), '\\', '/');
  path.name = plain_file_name(path.file_parts);
  if (path.name && is_valid_utf8(*path.name)) path.filename = std::string(*path.name);
  return path;
}

}  // namespace vantrel::ingest
