// The entry points that change a local workspace's active root, and the switch behind them.
#include <system_error>

#include "server/support/logging.hpp"
#include "server/support/path_within.hpp"
#include "server/support/quoted.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::workspace {

std::shared_ptr<Workspace> Workspace::with_activation_transaction(std::shared_ptr<Workspace> workspace,
                                                                  ActivationTransaction transaction) {
  // A count of 1 means the caller moved its only reference in, so no other owner can be using the
  // workspace while the member is assigned without a lock. A caller that kept a copy gets the
  // workspace back unchanged, as does a null pointer.
  if (workspace.use_count() != 1) {
    log::emit(log::Level::warn, "ferrule::server::workspace",
              "with_activation_transaction called after the workspace was cloned; transaction not attached");
    return workspace;
  }
  workspace->activation_transaction_ = std::move(transaction);
  return workspace;
}

std::string reentered_text(std::string_view operation) {
  return std::string(operation) +
         " was called from inside an activation hook. Root operations are not re-entrant: the hook runs while its "
         "activation holds the workspace locks, so re-entering would deadlock this thread rather than swap the "
         "root. Return from the hook and drive the swap from the caller.";
}

// Success and failure both come back as plain text. The origin is marked as chosen by the operator
// only after the activation succeeded, so a refused path leaves it as it was.
std::string Workspace::set_root_dir(std::string_view path, const std::optional<args::RevsRequest>& revs) {
  // Has to come before the lock is taken, since waiting for it inside a hook is the deadlock the
  // text describes.
  if (activation_hook_depth() != 0) return reentered_text("set_root_dir");
  std::shared_lock switch_lock(root_switch_lock_);
  auto switched = activate_local_root(path, revs, "set_root_dir");
  if (!switched) return std::move(switched.error());
  std::lock_guard lock(origin_mutex_);
  root_origin_ = RootOrigin::by_operator;
  return std::move(*switched);
}

// Checks the mode, the path and the sandbox boundary in that order, and activates only when they
// all pass. `caller` names the entry point in the error texts.
std::expected<std::string, std::string> Workspace::activate_local_root(std::string_view path,
                                                                       const std::optional<args::RevsRequest>& revs,
                                                                       std::string_view caller) {
  const std::string operation(caller);
  if (kind_ != WorkspaceKind::local) return std::unexpected(operation + " is only valid in local-workspace mode.");
  const std::filesystem::path requested(path);
  std::error_code ec;
  // An empty text would name the current directory; it names no directory the caller chose.
  if (path.empty() || !std::filesystem::is_directory(requested, ec)) {
    return std::unexpected("Path does not exist or is not a directory: " + std::string(path));
  }
  // Resolves links and `..`, so different spellings of one directory give the same label and the
  // same root. With a boundary of `/work`, a link `/work/x` to `/etc` becomes `/etc` and fails the
  // check below.
  const std::filesystem::path canonical = std::filesystem::canonical(requested, ec);
  if (ec) return std::unexpected("canonicalize failed: " + ec.message());
  // The check runs on the canonical directory, so a link inside the boundary that leads out of it is refused.
  if (sandbox_root_ && !support::is_within(canonical, *sandbox_root_)) {
    return std::unexpected(operation + ": " + support::display_path(canonical) + " escapes workspace.sandbox_root (" +
                           support::display_path(*sandbox_root_) + "). The active root is unchanged.");
  }
  // The `false` asks for no forced rebuild. The label serves as the name, and the canonical path
  // travels along as the root to switch to.
  auto activated = activate(local_label(canonical), false, revs, ActivationKind{ActivationKind::Kind::switch_to, canonical});
  if (!activated) return std::unexpected(operation + " failed: " + activated.error().message);
  return std::move(*activated);
}

}  // namespace ferrule::workspace
