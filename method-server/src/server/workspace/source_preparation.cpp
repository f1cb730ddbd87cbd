// The source of an activation on disk, and the text that says which state of it an activation builds.
#include <sys/stat.h>

#include <cstdio>
#include <system_error>

#include "server/sources/file_walk.hpp"
#include "server/support/quoted.hpp"
#include "server/support/siphash.hpp"
#include "server/support/web_host.hpp"
#include "server/workspace/git_steps.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::workspace {
namespace {

// Shifting fixes the byte order whatever the host's is, so equal metadata gives equal bytes: 258
// becomes 02 01 and six zero bytes.
void append_le64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string local_fingerprint(const std::filesystem::path& root) {
  // File metadata alone: a change of any kept file's path, modification time or size moves the fingerprint,
  // and no file is read.
  std::string stream;
  sources::walk_source_files(root, [&stream](const std::filesystem::path& absolute, const std::filesystem::path&) {
    struct stat info {};
    // lstat describes a symbolic link itself, not its target. A file that cannot be examined, for
    // example one removed since the walk found it, adds nothing to the stream.
    if (::lstat(absolute.c_str(), &info) != 0) return true;
    stream += support::display_path(absolute);
    // This byte never occurs in valid UTF-8, so it marks where the path ends and the two
    // fixed-width numbers begin.
    stream.push_back('\xFF');
    // Only whole seconds count, and a time before 1970 enters as 0 instead of wrapping to a huge
    // unsigned value.
    append_le64(stream, info.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(info.st_mtim.tv_sec) : 0);
    append_le64(stream, static_cast<std::uint64_t>(info.st_size));
    return true;
  });
  // Sixteen digits and the terminating zero.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(support::siphash13(stream)));
  return std::string("local-") + digits;
}

std::expected<PreparedSource, std::string> Workspace::prepare_source(
    const std::string& name, const std::optional<std::filesystem::path>& root,
    const std::optional<std::string>& last_built_sha) const {
  if (kind_ == WorkspaceKind::local) {
    std::optional<std::filesystem::path> directory = root;
    if (!directory) directory = active_root();
    if (!directory) return std::unexpected(std::string("internal error: local activation without a root"));
    std::string head = local_fingerprint(*directory);
    // For a local root nothing is copied; the status only compares fingerprints. No earlier build
    // gives "cloned", an equal fingerprint "current", a different one "updated".
    const char* status = !last_built_sha ? "cloned" : *last_built_sha == head ? "current" : "updated";
    return PreparedSource{*directory, status, std::move(head)};
  }
  // The name becomes part of both a path and a URL below, so its form is checked first, then the
  // directories it leads through, before git touches the disk.
  if (auto checked = check_repo_name(name); !checked) return std::unexpected(checked.error());
  if (auto safe = clone_road_is_safe(name); !safe) return std::unexpected(safe.error());
  const std::filesystem::path clone = clone_directory(name);
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling one still counts as present. With `ec` a
  // failed look does not throw; it reads as absent and leads to the clone branch.
  const bool present = std::filesystem::exists(std::filesystem::symlink_status(clone, ec));
  auto prepared = present ? update_clone(clone.string())
                          : clone_repository("https://" + std::string(support::kGithubWebHost) + "/" + name + ".git",
                                             clone.string());
  if (!prepared) return std::unexpected(prepared.error());
  return PreparedSource{clone, prepared->status, prepared->head};
}

}  // namespace ferrule::workspace
