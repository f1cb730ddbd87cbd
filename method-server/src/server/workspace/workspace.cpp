/*
 * Opens and configures local workspaces, answers which root and repository are active, and lets a
 * client's root stand in when the operator has chosen none. open_local fills in the first state;
 * the with_ functions then write fields that have no lock, so they must run before the workspace
 * is shared. After that the active entry is read under state_mutex_ and the root origin under
 * origin_mutex_. adopt_client_root holds root_switch_lock_ around its checks, the switch and the
 * new origin.
 */
#include "server/workspace/workspace.hpp"

#include <system_error>

#include "server/support/git_program.hpp"
#include "server/support/path_within.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_edges.hpp"
#include "server/support/web_host.hpp"

namespace ferrule::workspace {

std::string local_label(const std::filesystem::path& root) {
  // The file-system root has no last component, so "/" is labelled "local/local" while "/srv/app"
  // becomes "local/app".
  const std::filesystem::path last = root.filename();
  return "local/" + (last.empty() ? std::string("local") : support::display_path(last));
}

std::expected<std::shared_ptr<Workspace>, std::string> Workspace::open_local(const std::filesystem::path& root) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    return std::unexpected("local workspace root does not exist or is not a directory: " + support::display_path(root));
  }
  // Links are resolved once here, so the stored root can later be compared with a canonical
  // sandbox boundary.
  const std::filesystem::path canonical = std::filesystem::canonical(root, ec);
  if (ec) return std::unexpected("failed to canonicalize local root " + support::display_path(root) + ": " + ec.message());
  const std::filesystem::path state_dir = canonical / ".mcp-workspace";
  if (!std::filesystem::is_directory(state_dir, ec)) {
    std::filesystem::create_directories(state_dir, ec);
    if (ec) {
      return std::unexpected("failed to create local-workspace dir " + support::display_path(state_dir) + ": " +
                             ec.message());
    }
  }
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<Workspace> workspace(new Workspace());
  workspace->kind_ = WorkspaceKind::local;
  workspace->directory_ = canonical;
  workspace->state_.active_root = canonical;
  workspace->state_.active_repo = local_label(canonical);
  return workspace;
}

std::expected<std::shared_ptr<Workspace>, std::string> Workspace::with_sandbox_root(
    std::shared_ptr<Workspace> workspace, const std::filesystem::path& sandbox) {
  if (workspace->kind_ == WorkspaceKind::github) {
    return std::unexpected(std::string("sandbox_root is only valid for local workspaces (this one is github)"));
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(sandbox, ec)) {
    return std::unexpected("sandbox_root does not exist or is not a directory: " + support::display_path(sandbox));
  }
  const std::filesystem::path boundary = std::filesystem::canonical(sandbox, ec);
  if (ec) {
    return std::unexpected("failed to canonicalize sandbox_root " + support::display_path(sandbox) + ": " + ec.message());
  }
  // Both paths are canonical, so a root that reaches outside through a link is judged by where it
  // really lies.
  if (const auto root = workspace->active_root(); root && !support::is_within(*root, boundary)) {
    return std::unexpected("active root " + support::display_path(*root) + " is outside sandbox_root " +
                           support::display_path(boundary) +
                           ": the configured root must lie inside the containment boundary");
  }
  // The pointer comes in by value, so the caller has to move it in; a copy kept on the caller's
  // side makes the count 2 and the call is refused.
  if (workspace.use_count() != 1) {
    return std::unexpected("with_sandbox_root called after the workspace was cloned; the containment boundary " +
                           support::display_path(boundary) + " would not be enforced");
  }
  workspace->sandbox_root_ = boundary;
  return workspace;
}

std::expected<std::shared_ptr<Workspace>, std::string> Workspace::with_client_root_adoption(
    std::shared_ptr<Workspace> workspace) {
  if (workspace.use_count() != 1) {
    return std::unexpected(std::string("with_client_root_adoption called after the workspace was cloned"));
  }
  workspace->adopt_client_roots_ = true;
  std::lock_guard lock(workspace->origin_mutex_);
  // The origin starts as by_operator, which makes adopt_client_root refuse; unset opens the root
  // to a client.
  workspace->root_origin_ = RootOrigin::unset;
  return workspace;
}

RootOrigin Workspace::root_origin() const {
  std::lock_guard lock(origin_mutex_);
  return root_origin_;
}

std::optional<std::string> Workspace::active_repo() const {
  // The value is copied while the lock is held, so the caller's copy stays valid when a later
  // switch replaces the state.
  std::shared_lock lock(state_mutex_);
  return state_.active_repo;
}

std::optional<std::filesystem::path> Workspace::active_root() const {
  std::shared_lock lock(state_mutex_);
  return state_.active_root;
}

// A local workspace asks git for the remote on each call and cuts the URL down to owner/repo.
// Failure to run git, a missing remote or a URL of another form gives nullopt, not an error.
std::optional<std::string> Workspace::default_repo() const {
  if (kind_ == WorkspaceKind::github) return active_repo();
  const auto root = active_root();
  if (!root) return std::nullopt;
  const auto output = support::run_git(root->string(), {"remote", "get-url", "origin"});
  if (!output || output->exit_status != 0 || !support::is_valid_utf8(output->out)) return std::nullopt;
  // `url` is a view into `output`, which must outlive it; only the return makes a copy.
  std::string_view url = support::trim_space(output->out);
  bool known_form = false;
  const std::string host(support::kGithubWebHost);
  // Each prefix ends in ":" or "/" right after the host, so a longer host name that merely begins
  // the same way does not match.
  for (const std::string& prefix : {"git@" + host + ":", "https://" + host + "/", "http://" + host + "/",
                                    "ssh://git@" + host + "/"}) {
    if (url.starts_with(prefix)) {
      url.remove_prefix(prefix.size());
      known_form = true;
      break;
    }
  }
  if (!known_form) return std::nullopt;
  if (url.size() >= 4 && url.ends_with(".git")) url.remove_suffix(4);
  while (url.ends_with('/')) url.remove_suffix(1);
  // Exactly one slash with text on both sides passes: "org/repo" is returned, while "repo",
  // "/repo" and "a/b/c" give nullopt.
  const auto slash = url.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == url.size() ||
      url.find('/', slash + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(url);
}

std::expected<std::string, std::string> Workspace::adopt_client_root(const std::filesystem::path& canonical_root) {
  // This must come before the lock below: std::shared_mutex is not recursive, and a thread that
  // already holds it must not lock it again.
  if (activation_hook_depth() != 0) return std::unexpected(reentered_text("adopt_client_root"));
  // Held until return, so no other holder of this lock can switch the root between the origin
  // check and the recording of the new origin.
  std::unique_lock switch_lock(root_switch_lock_);
  {
    // Released before the switch, so root_origin() does not wait for an activation to finish.
    std::lock_guard lock(origin_mutex_);
    if (root_origin_ == RootOrigin::by_operator) {
      return std::unexpected(std::string("the active root was chosen by the operator; client roots are fallback-only"));
    }
  }
  // A client names its roots itself; without a boundary set by the operator nothing limits what it could expose,
  // so adoption needs one (the switch then keeps the root inside it).
  if (!sandbox_root_) {
    return std::unexpected(std::string("no sandbox_root is configured; client roots are adopted only inside one"));
  }
  auto switched = activate_local_root(canonical_root.string(), std::nullopt, "adopt_client_root");
  if (!switched) return std::unexpected(std::move(switched.error()));
  std::lock_guard lock(origin_mutex_);
  // Reached only after a successful switch; a failed one leaves the origin as it was. Since only
  // by_operator refuses, a later client root may replace this one.
  root_origin_ = RootOrigin::client;
  return std::move(*switched);
}

}  // namespace ferrule::workspace
