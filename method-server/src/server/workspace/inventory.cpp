/*
 * Keeps the workspace's inventory in a JSON file and reads it afresh for each operation, with no
 * copy held in memory. Changes follow one pattern: take `inventory_lock_`, load, edit, save. The
 * plain load and save take no lock, so whoever changes the inventory must hold it across both; the
 * read-only lookups use the locking load. Saving replaces the file as a whole.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "dir_listing/directory_listing.hpp"
#include "server/support/os_error.hpp"
#include "server/support/quoted.hpp"
#include "server/workspace/timestamp.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::workspace {
namespace {

// Owns one descriptor and closes it on every return path; a negative value means none. It must not
// be copied, since both copies would close the same descriptor.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Replaces `path` whole: the bytes go to a fresh sibling (created exclusively, never through a link) which is
// then renamed over the old file. A reader or a crash sees the old inventory or the new one, never a torn one,
// and a symbolic link planted at the file's name or its directory cannot redirect the write.
std::expected<void, std::string> write_replacing(const std::filesystem::path& path, const std::string& bytes) {
  // The later steps name files relative to this descriptor, so they stay in the directory opened
  // here even if its path is changed meanwhile. `O_NOFOLLOW` covers the last path component only.
  Fd directory{::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (directory.fd < 0) return std::unexpected(support::os_error_text(errno));
  std::random_device random;
  const std::string name = path.filename().string();
  std::string temporary;
  Fd file;
  for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
    temporary = "." + name + "." + std::to_string(random()) + ".tmp";
    file.fd = ::openat(directory.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Only a name already taken is worth another random try; other errors would come back for the
    // next name too.
    if (file.fd < 0 && errno != EEXIST) return std::unexpected(support::os_error_text(errno));
  }
  if (file.fd < 0) return std::unexpected(support::os_error_text(EEXIST));
  // Takes the error code by value because `unlinkat` may overwrite `errno` before the text is
  // made. The temporary is removed so that failed saves do not pile up.
  const auto fail = [&](int code) {
    ::unlinkat(directory.fd, temporary.c_str(), 0);
    return std::unexpected(support::os_error_text(code));
  };
  // One `write` may take only part of the bytes: if 4096 of 10000 are accepted, the next call
  // starts at offset 4096. An interrupted call is repeated from the same offset.
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(file.fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // The content must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(file.fd) != 0) return fail(errno);
  if (::renameat(directory.fd, temporary.c_str(), directory.fd, name.c_str()) != 0) return fail(errno);
  ::fsync(directory.fd);
  return {};
}

}  // namespace

// Seconds since the epoch, from `clock_` when one is set and from the system clock otherwise.
std::int64_t Workspace::now() const {
  if (clock_ != nullptr) return clock_();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// No directory means no inventory file: loading then gives an empty inventory and saving succeeds
// without writing.
std::optional<std::filesystem::path> Workspace::inventory_path() const {
  if (directory_.empty()) return std::nullopt;
  if (kind_ == WorkspaceKind::local) return directory_ / ".mcp-workspace" / "inventory.json";
  return directory_ / "inventory.json";
}

// A file that is missing, not UTF-8 or not parseable gives an empty inventory, and the caller
// cannot tell these cases apart.
Inventory Workspace::load_inventory() const {
  const auto path = inventory_path();
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = std::move(content).str();
  if (!support::is_valid_utf8(text)) return {};
  return inventory_from_text(text).value_or(Inventory{});
}

Inventory Workspace::load_inventory_locked() const {
  std::lock_guard lock(inventory_lock_);
  return load_inventory();
}

std::expected<void, std::string> Workspace::save_inventory(const Inventory& inventory) const {
  const auto path = inventory_path();
  if (!path) return {};
  auto written = write_replacing(*path, inventory_to_text(inventory));
  if (!written) return std::unexpected("failed to write " + support::display_path(*path) + ": " + written.error());
  return {};
}

// Creates the entry when the name is new, so a first call leaves both times equal and a count of
// 1. On a known entry `cloned_at` moves only for the event "cloned" or when it was empty. The
// stale mark is cleared in either case.
void Workspace::touch_inventory(const std::string& name, std::string_view event) const {
  std::lock_guard lock(inventory_lock_);
  Inventory inventory = load_inventory();
  const std::string stamp = format_timestamp(now());
  auto [it, inserted] = inventory.try_emplace(name);
  InventoryEntry& entry = it->second;
  if (inserted) entry.cloned_at = entry.last_accessed = stamp;
  entry.last_accessed = stamp;
  entry.access_count += 1;
  entry.stale = false;
  if (event == "cloned" || entry.cloned_at.empty()) entry.cloned_at = stamp;
  (void)save_inventory(inventory);  // the access record is best effort; the activation goes on without it
}

void Workspace::record_build(const std::string& name, const std::string& commit,
                             const std::optional<args::RevsRequest>& revs) const {
  std::lock_guard lock(inventory_lock_);
  Inventory inventory = load_inventory();
  const auto it = inventory.find(name);
  // A build is noted only for a repository that already has an entry; none is created here.
  if (it == inventory.end()) return;
  it->second.last_built_sha = commit;
  // Overwrites the earlier request, so a build without revisions clears the remembered ones.
  it->second.last_built_revs = revs;
  (void)save_inventory(inventory);
}

std::optional<std::string> Workspace::last_built_sha(const std::string& name) const {
  const Inventory inventory = load_inventory_locked();
  const auto it = inventory.find(name);
  // No entry and an entry without a recorded build both answer nothing.
  return it == inventory.end() ? std::nullopt : it->second.last_built_sha;
}

std::optional<args::RevsRequest> Workspace::last_built_revs(const std::string& name) const {
  const Inventory inventory = load_inventory_locked();
  const auto it = inventory.find(name);
  return it == inventory.end() ? std::nullopt : it->second.last_built_revs;
}

// Takes no lock itself, which lets the idle sweep call it while holding `inventory_lock_`.
void Workspace::prune_empty_org_dirs() const {
  if (directory_.empty()) return;
  const std::filesystem::path repos = directory_ / "repos";
  (void)vantrel::dir_listing::for_each_entry(repos, [&](const vantrel::dir_listing::ListedEntry& entry) {
    const std::filesystem::path org = repos / entry.name;
    std::error_code member_ec;
    if (!std::filesystem::is_directory(org, member_ec)) return;
    bool empty = true;
    const auto listed = vantrel::dir_listing::for_each_entry(org, [&](const vantrel::dir_listing::ListedEntry&) {
      empty = false;
      return vantrel::dir_listing::Visit::stop;
    });
    // A directory that could not be listed is not known to be empty, so it stays.
    if (listed.error() || !empty) return;
    std::filesystem::remove_all(org, member_ec);
  });
}

}  // namespace ferrule::workspace
