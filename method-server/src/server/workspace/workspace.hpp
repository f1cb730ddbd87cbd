#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/args/revs_request.hpp"
#include "server/workspace/activation.hpp"
#include "server/workspace/inventory_entry.hpp"

namespace ferrule::workspace {

enum class WorkspaceKind { local, github };

// Who chose the active root. A client's advertised root is only a fallback: it never displaces an operator's.
enum class RootOrigin { unset, client, by_operator };

// What an activation does to the active entry: a switch makes its name active (at `root` when the caller chose a
// directory); a refresh rebuilds the active entry in place and goes ahead only while `root` is still active.
struct ActivationKind {
  enum class Kind { switch_to, refresh };
  Kind kind = Kind::switch_to;
  std::optional<std::filesystem::path> root;
};

// A source made ready for an activation: where it is, what happened to it ("cloned", "updated" or "current") and
// the text naming its state (a commit of a clone, a metadata fingerprint of a local root).
struct PreparedSource {
  std::filesystem::path directory;
  std::string status;
  std::string head;
};

// The server's record of where source code comes from. It is opened and configured while its creator holds the
// only reference, then shared; after that only the state (behind its lock) and the root origin change.
class Workspace {
 public:
  // Opens `root` as a local workspace and creates its `.mcp-workspace` directory when missing.
  static std::expected<std::shared_ptr<Workspace>, std::string> open_local(const std::filesystem::path& root);

  // Opens `root` as a GitHub workspace: repositories are cloned under `<root>/repos/<org>/<repo>`. Creates the
  // directories, adopts clones found on disk into the inventory and marks entries whose clone is gone stale.
  static std::expected<std::shared_ptr<Workspace>, std::string> open_github(const std::filesystem::path& root,
                                                                            std::uint32_t stale_after_days);

  // Sets the containment boundary of the active root. Refused once the workspace is shared, since the boundary
  // would then not be enforced for holders that already read it.
  static std::expected<std::shared_ptr<Workspace>, std::string> with_sandbox_root(std::shared_ptr<Workspace> workspace,
                                                                                  const std::filesystem::path& sandbox);
  // Lets the roots a client advertises be adopted (inside the sandbox only). Off unless switched on while unshared.
  static std::expected<std::shared_ptr<Workspace>, std::string> with_client_root_adoption(
      std::shared_ptr<Workspace> workspace);

  // Hands every later activation to `transaction` instead of building nothing. Attached only while the caller
  // holds the only reference; a late call logs a warning and leaves the workspace without it.
  static std::shared_ptr<Workspace> with_activation_transaction(std::shared_ptr<Workspace> workspace,
                                                                ActivationTransaction transaction);

  WorkspaceKind kind() const { return kind_; }
  const std::filesystem::path& directory() const { return directory_; }
  const std::optional<std::filesystem::path>& sandbox_root() const { return sandbox_root_; }
  bool adopt_client_roots() const { return adopt_client_roots_; }
  RootOrigin root_origin() const;

  std::optional<std::string> active_repo() const;
  std::optional<std::filesystem::path> active_root() const;
  // The repository the GitHub tools use when a call names none: the active repository of a GitHub workspace;
  // in a local one, the owner/repo of the active root's `origin` remote on GitHub's web host. Absent otherwise.
  std::optional<std::string> default_repo() const;

  // Makes `canonical_root` (an existing canonical directory) the active root when the operator has not chosen
  // one and it lies inside the sandbox; answers a summary of the switch or the reason for refusing it.
  std::expected<std::string, std::string> adopt_client_root(const std::filesystem::path& canonical_root);

  // The operator's root switch: answers the switch's text, or the refusal or error text.
  std::string set_root_dir(std::string_view path, const std::optional<args::RevsRequest>& revs);

  // Makes the existing directory `path` the active root of a local workspace: canonical, inside the sandbox,
  // labelled "local/<last component>" and activated. `caller` names the operation in the error texts.
  std::expected<std::string, std::string> activate_local_root(std::string_view path,
                                                              const std::optional<args::RevsRequest>& revs,
                                                              std::string_view caller);

  // Makes `name` active: prepares its source, resolves the revisions, prepares the build through the
  // transaction without any lock held, then commits and publishes it unless a later request superseded it.
  std::expected<std::string, ActivationError> activate(const std::string& name, bool force_rebuild,
                                                       const std::optional<args::RevsRequest>& revs,
                                                       const ActivationKind& kind);

  // The source of an activation on disk: a GitHub workspace clones `name` or fetches its clone; a local one
  // fingerprints `root` (or the active root).
  std::expected<PreparedSource, std::string> prepare_source(const std::string& name,
                                                            const std::optional<std::filesystem::path>& root,
                                                            const std::optional<std::string>& last_built_sha) const;

  // The `repo_management` tool's one action per call (update, list, delete or activate), after the idle sweep;
  // every outcome, failures included, is the answer text.
  std::string handle_repo_management(const std::optional<std::string>& name, bool delete_repo, bool update,
                                     bool force_rebuild, const std::optional<args::RevsRequest>& revs);

  std::uint32_t stale_after_days() const { return stale_after_days_; }
  // Where `org/repo` is cloned: `<root>/repos/<org>/<repo>`.
  std::filesystem::path clone_directory(std::string_view name) const;
  // Refuses a symbolic link at `repos`, at the organisation directory or at the clone directory of `name`:
  // following one would clone, reset or remove files outside the workspace.
  std::expected<void, std::string> clone_road_is_safe(std::string_view name) const;

  // The inventory file; see inventory_entry.hpp for its form. Every read-modify-write holds `inventory_lock`.
  std::optional<std::filesystem::path> inventory_path() const;
  Inventory load_inventory() const;
  Inventory load_inventory_locked() const;
  std::expected<void, std::string> save_inventory(const Inventory& inventory) const;
  void touch_inventory(const std::string& name, std::string_view event) const;
  void record_build(const std::string& name, const std::string& commit,
                    const std::optional<args::RevsRequest>& revs) const;
  std::optional<std::string> last_built_sha(const std::string& name) const;
  std::optional<args::RevsRequest> last_built_revs(const std::string& name) const;
  // Removes the organisation directories under `repos` that deleting their last clone left empty; every error
  // is passed over.
  void prune_empty_org_dirs() const;

  // Clock of the inventory's timestamps, in Unix seconds; replaceable before sharing so tests can fix time.
  void set_clock_for_testing(std::int64_t (*clock)()) { clock_ = clock; }

 private:
  struct PublishedActivation {
    std::string name;
    std::filesystem::path root;
    std::string head;
    std::optional<std::vector<std::string>> revisions;
    std::uint64_t request_id = 0;
  };
  struct State {
    std::optional<std::string> active_repo;
    std::optional<std::filesystem::path> active_root;
    std::optional<std::uint64_t> latest_request;
    std::optional<std::uint64_t> latest_switch;  // decides which switch may publish
    std::optional<PublishedActivation> published_activation;
    std::uint64_t activation_counter = 0;  // tickets start at 1
  };

  Workspace() = default;
  std::int64_t now() const;
  // The idle sweep of every repo_management call: its answer prefix, empty when nothing was swept.
  std::string sweep_idle_repos();
  std::string list_repos() const;
  std::string delete_repo(const std::string& name, const std::string& prefix);

  WorkspaceKind kind_ = WorkspaceKind::local;
  std::filesystem::path directory_;
  std::optional<std::filesystem::path> sandbox_root_;
  bool adopt_client_roots_ = false;
  mutable std::mutex origin_mutex_;
  RootOrigin root_origin_ = RootOrigin::by_operator;
  mutable std::shared_mutex state_mutex_;
  State state_;
  mutable std::mutex inventory_lock_;
  std::shared_mutex root_switch_lock_;
  std::mutex activation_lock_;  // serialises activations only when no transaction is attached
  std::optional<ActivationTransaction> activation_transaction_;
  std::int64_t (*clock_)() = nullptr;
  std::uint32_t stale_after_days_ = 7;
};

// The check of a repository name before anything is cloned, removed or activated under it: exactly one "/"
// between two non-empty parts of ASCII letters, digits, ".", "-" and "_", and neither part "." or ".." nor
// beginning with "-" (a part like that would step out of `repos` or reach git as an option). The answer is the
// refusal text, with the name quoted.
std::expected<void, std::string> check_repo_name(std::string_view name);

// The metadata fingerprint of a local root: "local-" and 16 lower-case hexadecimal digits.
std::string local_fingerprint(const std::filesystem::path& root);

// The refusal of a root operation called on a thread that is inside an activation hook.
std::string reentered_text(std::string_view operation);

// The label of a local root: "local/" and its last component ("local" for the file-system root).
std::string local_label(const std::filesystem::path& root);

}  // namespace ferrule::workspace
