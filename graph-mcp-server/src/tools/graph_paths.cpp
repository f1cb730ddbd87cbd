/*
 * Turns the path text a caller gives into a path whose directory is canonical and lies inside one
 * of the policy's roots, or into a refusal ready to be shown. The constructor fixes the canonical
 * roots once, and confine then reads them without changing them. Checks on the text alone come
 * first, then the directory is resolved, and last the final component is examined without
 * following it.
 */
#include "tools/graph_paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "graph/engine/storage_modes.hpp"
#include "server/support/path_within.hpp"
#include "server/support/quoted.hpp"

namespace tessel::mcp::tools {

GraphPathPolicy::GraphPathPolicy(const std::vector<std::filesystem::path>& roots) {
  for (const auto& root : roots) {
    std::error_code error;
    // Succeeds only for a path that exists, and resolves its links. Order is kept among the roots
    // that remain: given /missing and /data, only /data is stored, and relative paths are then
    // taken under it.
    auto canonical = std::filesystem::canonical(root, error);
    if (!error) roots_.push_back(std::move(canonical));
  }
}

std::string GraphPathPolicy::roots_text() const {
  std::string text;
  for (const auto& root : roots_) {
    if (!text.empty()) text += ", ";
    text += ferrule::support::display_path(root);
  }
  return text;
}

bool GraphPathPolicy::within_a_root(const std::filesystem::path& path) const {
  for (const auto& root : roots_)
    if (ferrule::support::is_within(path, root)) return true;
  return false;
}

std::expected<std::filesystem::path, std::string> GraphPathPolicy::confine(std::string_view tool,
                                                                           const std::string& text) const {
  const std::string name(tool);
  const std::string shown = ferrule::support::display_path(text);
  // Must precede the use of roots_.front() below, which is undefined on an empty vector.
  if (roots_.empty()) {
    return std::unexpected(name + " refused: this server has no graph directory to keep graphs in; start it with "
                                  "--graph or --source-root to name one");
  }
  if (text.empty()) return std::unexpected(name + " refused: the graph path is empty");
  const std::filesystem::path given(text);
  // Checked before lexically_normal, which would fold "a/../b" into "b" and hide the component.
  // Whole components are compared, so a name such as "a..b" passes.
  for (const auto& component : given) {
    if (component == "..") {
      return std::unexpected(name + " refused: " + shown + " contains a '..' component; graph paths must stay inside " +
                             roots_text());
    }
  }
  // Under a first root of /data, "sub/./g" becomes /data/sub/g. A text ending in a slash or in
  // "/." keeps an empty filename and is refused just below.
  const std::filesystem::path joined = (given.is_absolute() ? given : roots_.front() / given).lexically_normal();
  const std::filesystem::path file = joined.filename();
  if (file.empty()) return std::unexpected(name + " refused: " + shown + " names a directory, not a graph file");
  if (const auto sidecar = graph::engine::graph_sidecar_name(file.native())) {
    return std::unexpected(name + " refused: " + shown + " ends in '" + std::string(sidecar->suffix) + "', the name " +
                           std::string(sidecar->what) +
                           " beside a graph takes; graphs are never named so. Choose a path that ends in none of "
                           "'-wal', '.lock' and '.lock-owner'");
  }
  std::error_code error;
  // Only the parent is resolved, since the file itself may not exist yet. Links in the directory
  // part are followed before the root check: if /data/link leads to /other, "link/g" is judged as
  // /other/g and refused unless /other is in a root.
  const std::filesystem::path directory = std::filesystem::canonical(joined.parent_path(), error);
  if (error || !within_a_root(directory)) {
    // A directory that does not exist is not "outside": say what is missing, and where a relative path is read
    // from, since a caller may have meant it relative to its own working directory.
    if (error == std::errc::no_such_file_or_directory && within_a_root(joined)) {
      std::string refusal = name + " refused: " + shown + " is in a directory that does not exist (" +
                            ferrule::support::display_path(joined.parent_path()) + ")";
      if (!given.is_absolute()) {
        refusal += "; a relative graph path is taken from " + ferrule::support::display_path(roots_.front());
      }
      return std::unexpected(refusal);
    }
    return std::unexpected(name + " refused: " + shown + " lies outside this server's graph directories (" +
                           roots_text() + ")");
  }
  // The last component is joined unresolved, so that lstat below reports a link itself and not its
  // target.
  const std::filesystem::path confined = directory / file;
  struct stat info{};
  if (::lstat(confined.c_str(), &info) != 0) {
    // A name not yet taken is a valid answer, as a new graph needs one; other failures of lstat
    // are reported.
    if (errno == ENOENT) return confined;
    return std::unexpected(name + " error: cannot read " + shown + ": " + std::strerror(errno));
  }
  if (S_ISLNK(info.st_mode)) {
    return std::unexpected(name + " refused: " + shown +
                           " is a symbolic link; graphs are never read or written through a link");
  }
  // A disk-mode graph is a directory; anything else that is not a plain file (a FIFO, a device, a socket)
  // would block or misbehave when opened as a graph.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return std::unexpected(name + " refused: " + shown + " is not a regular file or a graph directory");
  }
  return confined;
}

}  // namespace tessel::mcp::tools
