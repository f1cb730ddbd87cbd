// Opening a GitHub workspace, and where its clones live. A clone is always `<root>/repos/<org>/<repo>` with both
// parts checked, and nothing is cloned, fetched or removed through a symbolic link planted on that road.
#include <sys/stat.h>

#include <optional>
#include <set>
#include <system_error>

#include "dir_listing/directory_listing.hpp"
#include "server/support/quoted.hpp"
#include "server/workspace/timestamp.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::workspace {
namespace {

// An existing directory, or a link to one, passes at once; otherwise missing parents are made too.
// `what` only opens the error text.
std::expected<void, std::string> make_directory(const std::filesystem::path& path, const std::string& what) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return {};
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(what + " " + support::display_path(path) + ": " + ec.message());
  return {};
}

// A listed entry that names a directory (a link to one counts) whose name does not begin with a dot.
// A directory, or a link to one, whose name does not begin with a dot.
bool is_visible_directory(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return false;
  return !support::lossy_text(path.filename().string()).starts_with('.');
}

// The directory's listing failed: its path and the system's reason.
std::string listing_failure(const std::filesystem::path& directory, const vantrel::dir_listing::ListingEnd& end) {
  return support::display_path(directory) + ": " + end.error().message();
}

// Uses `lstat`, so a linked clone gives the link's own time and not its target's. When the path
// cannot be examined the stamp is made from `fallback`.
std::string modification_stamp(const std::filesystem::path& directory, std::int64_t fallback) {
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0) return format_timestamp(fallback);
  return format_timestamp(static_cast<std::int64_t>(info.st_mtim.tv_sec));
}

// `symlink_status` looks at the path itself without following it. A path that does not exist is no
// link, so a clone still to be made passes.
bool is_link(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

}  // namespace

// Brings the inventory in line with the disk before handing out the workspace: directories are
// made, the saved inventory is loaded, unknown clones are added, entries without a clone are
// marked stale, and the result is saved. An error in making, listing or saving means no workspace
// is returned.
std::expected<std::shared_ptr<Workspace>, std::string> Workspace::open_github(const std::filesystem::path& root,
                                                                              std::uint32_t stale_after_days) {
  if (auto made = make_directory(root, "failed to create workspace dir"); !made) return std::unexpected(made.error());
  const std::filesystem::path repos = root / "repos";
  if (auto made = make_directory(repos, "failed to create repos dir"); !made) return std::unexpected(made.error());

  std::shared_ptr<Workspace> workspace(new Workspace());
  workspace->kind_ = WorkspaceKind::github;
  workspace->directory_ = root;
  workspace->stale_after_days_ = stale_after_days;

  // Held from the load to the save, as for the other inventory changes, so that no update can fall
  // between the two.
  std::lock_guard lock(workspace->inventory_lock_);
  Inventory inventory = workspace->load_inventory();
  // Collects the "org/repo" keys found on disk, known or new, for the stale pass after the scan.
  std::set<std::string> seen;
  std::error_code ec;
  if (std::filesystem::is_directory(repos, ec)) {
    std::optional<std::string> failed;
    const auto listed_orgs = vantrel::dir_listing::for_each_entry(repos, [&](const vantrel::dir_listing::ListedEntry& org_entry) {
      const std::filesystem::path org = repos / org_entry.name;
      if (!is_visible_directory(org)) return vantrel::dir_listing::Visit::next;
      const auto listed_clones = vantrel::dir_listing::for_each_entry(org, [&](const vantrel::dir_listing::ListedEntry& clone_entry) {
        const std::filesystem::path clone = org / clone_entry.name;
        if (!is_visible_directory(clone)) return;
        const std::string key = support::lossy_text(org.filename().string()) + "/" +
                                support::lossy_text(clone.filename().string());
        seen.insert(key);
        // A recorded entry keeps its times, count and marks; the scan only adds what the inventory
        // lacks.
        if (inventory.contains(key)) return;
        InventoryEntry entry;
        // The directory's modification time stands in for both unknown times, so the idle sweep
        // has an age to judge by. The access count stays 0 until an activation is recorded.
        entry.cloned_at = entry.last_accessed = modification_stamp(clone, workspace->now());
        inventory.emplace(key, std::move(entry));
      });
      if (!listed_clones.error()) return vantrel::dir_listing::Visit::next;
      // Stopping the outer listing is not an error of that listing, so the inner failure is
      // carried out in `failed` and checked separately.
      failed = listing_failure(org, listed_clones);
      return vantrel::dir_listing::Visit::stop;
    });
    // Both checks must come before the stale pass: after a partial scan, clones that were merely
    // not reached would be marked as gone.
    if (listed_orgs.error()) return std::unexpected(listing_failure(repos, listed_orgs));
    if (failed) return std::unexpected(std::move(*failed));
  }
  for (auto& [name, entry] : inventory) {
    if (!seen.contains(name)) entry.stale = true;
  }
  if (auto saved = workspace->save_inventory(inventory); !saved) return std::unexpected(saved.error());
  return workspace;
}

// Splits at the first slash, so "a/b" gives `<root>/repos/a/b`. The name is not checked here;
// callers pass it through `check_repo_name` first when it comes from outside.
std::filesystem::path Workspace::clone_directory(std::string_view name) const {
  const auto slash = name.find('/');
  return directory_ / "repos" / std::string(name.substr(0, slash)) /
         std::string(slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1));
}

std::expected<void, std::string> Workspace::clone_road_is_safe(std::string_view name) const {
  const std::filesystem::path clone = clone_directory(name);
  // For "a/b" this looks at `repos`, `repos/a` and `repos/a/b`, from the outside in. The workspace
  // root itself may be a link.
  for (const std::filesystem::path& step : {directory_ / "repos", clone.parent_path(), clone}) {
    if (is_link(step)) {
      return std::unexpected("refusing to use " + support::display_path(step) +
                             ": it is a symbolic link, and clones are never reached through one");
    }
  }
  return {};
}

}  // namespace ferrule::workspace
