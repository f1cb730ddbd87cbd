// The `repo_management` actions of a GitHub workspace: one action per call, each answered as text, after a sweep
// that drops the clones of repositories nobody used for `stale_after_days`.
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_lists.hpp"
#include "server/workspace/timestamp.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::workspace {
namespace {

constexpr std::int64_t kDay = 86400;

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// Rounds down to whole units: 7200 seconds give "2h ago" and 172799 give "1d ago". A time in the
// future counts as no time elapsed, hence "just now".
std::string age_text(const std::string& last_accessed, std::int64_t now) {
  const auto at = parse_timestamp(last_accessed);
  if (!at) return "unknown";
  const std::int64_t elapsed = now > *at ? now - *at : 0;
  if (elapsed < 3600) return "just now";
  if (elapsed < kDay) return std::to_string(elapsed / 3600) + "h ago";
  return std::to_string(elapsed / kDay) + "d ago";
}

// Removes the clone of `name` when it is there: never through a linked `repos` or organisation directory, and a
// link standing at the clone's own place is removed as a link, not followed. Answers whether something was removed,
// or an error.
std::expected<bool, std::string> remove_clone(const Workspace& workspace, const std::string& name) {
  const std::filesystem::path clone = workspace.clone_directory(name);
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(clone.parent_path(), ec)) ||
      std::filesystem::is_symlink(std::filesystem::symlink_status(clone.parent_path().parent_path(), ec))) {
    return std::unexpected(std::string("linked directory on the clone's road"));
  }
  // Asks about the path itself, so a link whose target is missing still counts as there and gets
  // removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(clone, ec))) return false;
  std::filesystem::remove_all(clone, ec);
  if (ec) return std::unexpected(ec.message());
  return true;
}

// The answer shows an activation's own message; what caused it goes to the log for the operator.
std::string failed(std::string_view action, const ActivationError& error) {
  if (error.cause) {
    log::emit(log::Level::warn, "ferrule::server::workspace", std::string(action) + " failed",
              {{"error", error.message}, {"cause", *error.cause}});
  }
  return std::string(action) + " failed: " + error.message;
}

}  // namespace

// Accepts exactly two non-empty parts of ASCII name characters, because the parts become directory
// names under `repos`. "a", "/a", "a/" and "a/b/c" fail the slash test.
std::expected<void, std::string> check_repo_name(std::string_view name) {
  const std::string shown = support::quoted(support::lossy_text(name));
  const auto slash = name.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size() ||
      name.find('/', slash + 1) != std::string_view::npos) {
    return std::unexpected("Invalid repo name " + shown + ". Expected 'org/repo' (exactly one slash).");
  }
  for (const char c : name) {
    if (c != '/' && !is_name_character(c)) {
      return std::unexpected("Invalid repo name " + shown + ". Letters/digits/dots/hyphens/underscores only.");
    }
  }
  // `front()` is valid because the slash test has ruled out empty parts. A part of "." or ".."
  // would lead to another directory than the clone's own, and a leading "-" could be read as an
  // option.
  for (const std::string_view part : {name.substr(0, slash), name.substr(slash + 1)}) {
    if (part == "." || part == ".." || part.front() == '-') {
      return std::unexpected("Invalid repo name " + shown +
                             ". Neither part may be '.' or '..' or begin with '-'.");
    }
  }
  return {};
}

// Marks entries stale once their last access lies before the cutoff, removes their clones, and
// answers a line to put before the action's own text, or nothing when no repository was idle. The
// active repository is spared.
std::string Workspace::sweep_idle_repos() {
  const std::optional<std::string> active = active_repo();
  std::vector<std::string> swept;
  {
    // Held across the removals as well, so no access can be recorded between judging an entry and
    // saving its mark.
    std::lock_guard lock(inventory_lock_);
    Inventory inventory = load_inventory();
    // With 7 days and a time of 1000000, the cutoff is 1000000 - 604800 = 395200. An access at
    // 395200 is kept and one at 395199 is swept.
    const std::int64_t cutoff = now() - static_cast<std::int64_t>(stale_after_days_) * kDay;
    for (auto& [name, entry] : inventory) {
      if (entry.stale || name == active) continue;
      // An unreadable time counts as the epoch, so such an entry is always idle.
      if (parse_timestamp(entry.last_accessed).value_or(0) >= cutoff) continue;
      // The names come from the inventory file, so they are checked before one is turned into a
      // path to remove.
      if (!check_repo_name(name)) continue;
      (void)remove_clone(*this, name);  // the sweep marks the entry whatever the removal did
      entry.stale = true;
      swept.push_back(name);
    }
    if (!swept.empty()) {
      (void)save_inventory(inventory);
      prune_empty_org_dirs();
    }
  }
  if (swept.empty()) return {};
  return "[Swept " + std::to_string(swept.size()) + " idle repo(s) (>" + std::to_string(stale_after_days_) +
         "d): " + support::joined(swept, ", ") + "]\n\n";
}

std::string Workspace::list_repos() const {
  // Works on its own copy of the inventory, so the lock is already released while the text is
  // built.
  const Inventory inventory = load_inventory_locked();
  if (inventory.empty()) return "No repos cloned yet. Call repo_management('org/repo') to clone one.";
  const std::optional<std::string> active = active_repo();
  const std::int64_t at = now();
  std::vector<std::string> live;
  std::vector<std::string> stale;
  for (const auto& [name, entry] : inventory) {
    const std::string detail = std::to_string(entry.access_count) + " access" + (entry.access_count == 1 ? "" : "es") +
                               ", last " + age_text(entry.last_accessed, at);
    if (entry.stale) {
      stale.push_back("  " + name + "  [STALE \xE2\x80\x94 re-fetch with repo_management('" + name + "')]  (" + detail +
                      ")");
    } else {
      // With no active repository the comparison is false for every name, and no line is marked.
      live.push_back("  " + name + (name == active ? " [active]" : "") + "  (" + detail + ")");
    }
  }
  std::string body;
  if (!live.empty()) body += std::to_string(live.size()) + " live repo(s):\n" + support::joined(live, "\n");
  if (!stale.empty()) {
    if (!body.empty()) body += "\n\n";
    body += std::to_string(stale.size()) + " stale repo(s):\n" + support::joined(stale, "\n");
  }
  return body;
}

// Removes the clone first, then marks the inventory entry, then clears the active state, taking
// the inventory and state locks one after the other and never together. The name must already have
// passed `check_repo_name`.
std::string Workspace::delete_repo(const std::string& name, const std::string& prefix) {
  const auto removed = remove_clone(*this, name);
  // Returns before the entry is touched, so a clone that could not be removed is not recorded as
  // gone.
  if (!removed) return prefix + "delete failed: failed to remove repo dir";
  {
    std::lock_guard lock(inventory_lock_);
    Inventory inventory = load_inventory();
    // The entry is kept and marked stale even when no clone was on disk, so the listing still
    // offers to fetch it again.
    if (const auto it = inventory.find(name); it != inventory.end()) {
      it->second.stale = true;
      (void)save_inventory(inventory);
    }
  }
  prune_empty_org_dirs();
  if (!*removed) return prefix + "Nothing to delete \xE2\x80\x94 '" + name + "' not found.";
  std::unique_lock lock(state_mutex_);
  // Root, name and published activation are cleared under one write lock, so a reader holding the
  // lock sees either the deleted repository's state or none.
  if (state_.active_repo == name) {
    state_.active_repo.reset();
    state_.active_root.reset();
    state_.published_activation.reset();
    return prefix + "Deleted repo. Active repo cleared.";
  }
  return prefix + "Deleted repo.";
}

// Sweeps first, and puts the sweep's text before whichever answer follows. `update` wins over the
// other arguments and acts on the active repository, ignoring `name`; without a name the
// repositories are listed; deletion comes before activation.
std::string Workspace::handle_repo_management(const std::optional<std::string>& name, bool delete_repo_wanted,
                                               bool update, bool force_rebuild,
                                               const std::optional<args::RevsRequest>& revs) {
  const std::string prefix = sweep_idle_repos();
  if (update) {
    std::optional<std::string> active;
    std::optional<std::filesystem::path> root;
    {
      // The block ends the shared lock before `activate` is called, because committing an
      // activation needs the same state lock for writing. Name and root are copied together so
      // that they belong to the same activation.
      std::shared_lock lock(state_mutex_);
      active = state_.active_repo;
      root = state_.active_root;
    }
    if (!active) return prefix + "No active repository. Call repo_management('org/repo') first.";
    // An update without revisions repeats those of the last recorded build, so a repository built
    // for certain revisions stays that way.
    const std::optional<args::RevsRequest> wanted = revs ? revs : last_built_revs(*active);
    auto updated = activate(*active, force_rebuild, wanted, ActivationKind{ActivationKind::Kind::refresh, root});
    if (!updated) return prefix + failed("update", updated.error());
    return prefix + *updated;
  }
  if (!name) return prefix + list_repos();
  // From here on the name is used to form paths, for deletion as well as for cloning.
  if (auto checked = check_repo_name(*name); !checked) return prefix + checked.error();
  if (delete_repo_wanted) return delete_repo(*name, prefix);
  // Unlike an update, this does not fall back to remembered revisions, and no root is passed
  // along.
  auto activated = activate(*name, force_rebuild, revs, ActivationKind{ActivationKind::Kind::switch_to, std::nullopt});
  if (!activated) return prefix + failed("activate", activated.error());
  return prefix + *activated;
}

}  // namespace ferrule::workspace
