// The activation step of a workspace: draw a ticket, prepare the source, let the attached transaction prepare
// the build with no lock held, then commit and publish under the state lock unless a later switch superseded it.
#include "server/workspace/activation.hpp"

#include <mutex>
#include <shared_mutex>

#include "server/support/quoted.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::workspace {

namespace {

thread_local std::uint32_t t_activation_hook_depth = 0;

std::string ticket_text(const std::optional<std::uint64_t>& ticket) {
  return ticket ? std::to_string(*ticket) : std::string("unknown");
}

std::string verb_of(std::string_view status) {
  if (status == "cloned") return "Cloned";
  if (status == "updated") return "Updated";
  return "Activated (already up to date)";
}

}  // namespace

std::uint32_t activation_hook_depth() { return t_activation_hook_depth; }

ActivationHookScope::ActivationHookScope() { ++t_activation_hook_depth; }

ActivationHookScope::~ActivationHookScope() {
  if (t_activation_hook_depth > 0) --t_activation_hook_depth;
}

std::expected<std::string, ActivationError> Workspace::activate(const std::string& name, bool force_rebuild,
                                                                const std::optional<args::RevsRequest>& revs,
                                                                const std::filesystem::path& root) {
  (void)force_rebuild;  // a local root has no fingerprint here, so every activation builds
  std::unique_lock<std::mutex> serial;
  if (!activation_transaction_) serial = std::unique_lock(activation_lock_);

  std::uint64_t ticket = 0;
  {
    std::unique_lock lock(state_mutex_);
    ticket = ++state_.activation_counter;
    state_.latest_request = ticket;
    state_.latest_switch = ticket;
  }
  // The source of a local activation is the directory itself: without a build record it counts as new.
  const std::string status = last_built_sha(name) ? "updated" : "cloned";
  if (revs) {
    // Revisions are resolved with git, which this build does not run for a local root.
    return std::unexpected(ActivationError{"activation request " + std::to_string(ticket) + " revision resolution failed",
                                           "revisions of a local root are not supported by this server"});
  }
  touch_inventory(name, status);

  std::optional<PreparedActivation> prepared;
  {
    ActivationHookScope hook;
    if (activation_transaction_) {
      auto made = (*activation_transaction_)(ActivationRequest{root, name, BuildPlan{}, ticket});
      if (!made) {
        std::shared_lock lock(state_mutex_);
        if (state_.latest_switch != ticket) {
          return "Activation request " + std::to_string(ticket) + " for '" + name + "' was superseded by request " +
                 ticket_text(state_.latest_switch) + " before its failed build could publish.";
        }
        return std::unexpected(ActivationError{"activation request " + std::to_string(ticket) + " for '" + name +
                                                   "' failed during preparation: " + made.error(),
                                               std::nullopt});
      }
      prepared = std::move(*made);
    }
  }

  std::optional<std::string> note;
  {
    ActivationHookScope hook;
    std::unique_lock lock(state_mutex_);
    if (state_.latest_switch != ticket) {
      return "Activation request " + std::to_string(ticket) + " for '" + name + "' was superseded by request " +
             ticket_text(state_.latest_switch) + " before publication; its prepared build was discarded.";
    }
    if (prepared && prepared->commit) {
      auto committed = prepared->commit();
      if (!committed) {
        return std::unexpected(ActivationError{
            "activation request " + std::to_string(ticket) + " for '" + name + "' failed during commit",
            committed.error()});
      }
      note = std::move(*committed);
    }
    state_.active_repo = name;
    state_.active_root = root;
    state_.published_activation = PublishedActivation{name, root, std::string(), std::nullopt, ticket};
  }

  std::string answer = verb_of(status) + " '" + name + "' at " + support::display_path(root) + ".";
  if (note && !note->empty()) answer += "\n\n" + *note;
  return answer;
}

}  // namespace ferrule::workspace
