// The activation step of a workspace: draw a ticket, prepare the source, let the attached transaction prepare
// the build with no lock held, then commit and publish under the state lock unless a later switch superseded it.
#include "server/workspace/activation.hpp"

#include <mutex>
#include <shared_mutex>

#include "server/support/quoted.hpp"
#include "server/support/text_lists.hpp"
#include "server/workspace/revision_resolution.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::workspace {

namespace {

// Kept per thread, so a thread sees only the hooks it is running itself, not those of a concurrent
// activation.
thread_local std::uint32_t t_activation_hook_depth = 0;

std::string ticket_text(const std::optional<std::uint64_t>& ticket) {
  return ticket ? std::to_string(*ticket) : std::string("unknown");
}

// Any status other than the two named, "current" included, reads as already up to date.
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

namespace {

// Whether `name` is still active at `root` (both absent, or both present and equal component by component).
bool still_active(const std::optional<std::string>& active_repo, const std::optional<std::filesystem::path>& active_root,
                  const std::string& name, const std::optional<std::filesystem::path>& root) {
  // An absent active repository compares unequal to every name, so nothing counts as still active
  // before the first publication.
  if (active_repo != name) return false;
  if (active_root.has_value() != root.has_value()) return false;
  // The comparison is on the path text after normalizing: "/a/./b" equals "/a/b", but symbolic
  // links are not resolved.
  return !root || active_root->lexically_normal() == root->lexically_normal();
}

std::string active_text(const std::optional<std::string>& active_repo,
                        const std::optional<std::filesystem::path>& active_root) {
  if (active_root) return support::display_path(*active_root);
  return active_repo.value_or("nothing");
}

}  // namespace

// Control passes through two short critical sections on `state_mutex_`, one to draw the ticket and
// one to publish, with the slow work between them. Everything checked in the first may have
// changed by the second, so it is checked again there. Being superseded or abandoned is an
// ordinary answer, not an error.
std::expected<std::string, ActivationError> Workspace::activate(const std::string& name, bool force_rebuild,
                                                                const std::optional<args::RevsRequest>& revs,
                                                                const ActivationKind& kind) {
  const bool refresh = kind.kind == ActivationKind::Kind::refresh;
  std::unique_lock<std::mutex> serial;
  // Without a transaction, activations run one after another, as this lock is held until return.
  // With one they may overlap, and the tickets decide which of them publishes.
  if (!activation_transaction_) serial = std::unique_lock(activation_lock_);

  std::uint64_t ticket = 0;
  {
    std::unique_lock lock(state_mutex_);
    if (refresh && !still_active(state_.active_repo, state_.active_root, name, kind.root)) {
      return "Refresh of '" + name + "' was abandoned before it started: the active root is now " +
             active_text(state_.active_repo, state_.active_root) +
             ". Nothing was rebuilt \xE2\x80\x94 a refresh never changes which root is active.";
    }
    ticket = ++state_.activation_counter;
    state_.latest_request = ticket;
    // A refresh leaves `latest_switch` alone, so it cannot supersede a switch, while a switch
    // moves both slots. After switch 5 and refresh 6 the slots are 5 and 6, and both requests
    // still hold their own slot.
    if (!refresh) state_.latest_switch = ticket;
  }
  const std::string request = "activation request " + std::to_string(ticket);
  // A switch is superseded by any later switch; a refresh by any later request.
  const auto deciding_slot = [this, refresh] { return refresh ? state_.latest_request : state_.latest_switch; };

  const std::optional<std::string> built_sha = last_built_sha(name);
  const std::optional<args::RevsRequest> built_revs = last_built_revs(name);
  auto source = prepare_source(name, kind.root, built_sha);
  if (!source) return std::unexpected(ActivationError{request + " source preparation failed", source.error()});
  const std::filesystem::path& root = source->directory;

  std::vector<std::string> revisions;
  if (revs) {
    auto resolved = resolve_revs(root.string(), *revs);
    if (!resolved) return std::unexpected(ActivationError{request + " revision resolution failed", resolved.error()});
    revisions = std::move(*resolved);
  }
  // This happens before the superseding checks, so the inventory is touched even when the build is
  // discarded later.
  touch_inventory(name, source->status);

  bool same_published = false;
  {
    std::shared_lock lock(state_mutex_);
    const auto& published = state_.published_activation;
    same_published = published && published->name == name && !published->revisions &&
                     published->root.lexically_normal() == root.lexically_normal();
  }
  BuildPlan plan;
  // The build is skipped only when the last one was of this same head without revisions, and the
  // published activation is this name and root, also without revisions. A recorded revisions build
  // therefore forces a new build even at an unchanged head.
  if (!revs && !force_rebuild && !built_revs && source->status == "current" && built_sha == source->head &&
      same_published) {
    plan.kind = BuildPlan::Kind::skip;
  } else if (revs && activation_transaction_) {
    plan.kind = BuildPlan::Kind::revisions;
    plan.revisions = revisions;
  }

  std::optional<PreparedActivation> prepared;
  {
    ActivationHookScope hook;
    if (activation_transaction_) {
      // A skip plan is handed over too, so the transaction runs and the activation is published
      // under its new ticket.
      auto made = (*activation_transaction_)(ActivationRequest{root, name, plan, ticket});
      if (!made) {
        std::shared_lock lock(state_mutex_);
        const auto slot = deciding_slot();
        // The failure of a request that no longer counts is not reported as an error, since its
        // result would have been discarded anyway.
        if (slot != ticket) {
          return "Activation request " + std::to_string(ticket) + " for '" + name + "' was superseded by request " +
                 ticket_text(slot) + " before its failed build could publish.";
        }
        return std::unexpected(ActivationError{request + " for '" + name + "' failed during preparation: " + made.error(),
                                               std::nullopt});
      }
      prepared = std::move(*made);
    }
  }

  std::optional<std::string> note;
  {
    ActivationHookScope hook;
    // The lock is held from the checks to the end of publication, so no new ticket can be drawn in
    // between. The commit runs under it as well and must not lock `state_mutex_` again on this
    // thread.
    std::unique_lock lock(state_mutex_);
    if (const auto slot = deciding_slot(); slot != ticket) {
      return "Activation request " + std::to_string(ticket) + " for '" + name + "' was superseded by request " +
             ticket_text(slot) + " before publication; its prepared build was discarded.";
    }
    // The ticket check alone does not cover this. If switch 5 is still building when refresh 6
    // starts on the old root, and 5 publishes first, 6 is still the latest request although the
    // root has moved.
    if (refresh && !still_active(state_.active_repo, state_.active_root, name, kind.root)) {
      return "Refresh request " + std::to_string(ticket) + " for '" + name + "' was abandoned: the active root moved to " +
             active_text(state_.active_repo, state_.active_root) +
             " while it rebuilt, and a refresh never changes which root is active. Its prepared build was discarded.";
    }
    if (prepared && prepared->commit) {
      auto committed = prepared->commit();
      if (!committed) {
        // Returning here leaves the build record, the active root and the published activation as
        // they were.
        return std::unexpected(ActivationError{request + " for '" + name + "' failed during commit", committed.error()});
      }
      note = std::move(*committed);
    }
    const bool revisions_built = plan.kind == BuildPlan::Kind::revisions;
    // A skipped build leaves the existing record in place. Otherwise the revisions are stored only
    // if they were built, and their absence is what lets a later activation skip.
    if (plan.kind != BuildPlan::Kind::skip) record_build(name, source->head, revisions_built ? revs : std::nullopt);
    state_.active_repo = name;
    state_.active_root = root;
    state_.published_activation =
        PublishedActivation{name, root, source->head,
                            revisions_built ? std::optional(plan.revisions) : std::nullopt, ticket};
  }

  std::string answer = verb_of(source->status) + " '" + name + "' at " + support::display_path(root) + ".";
  if (plan.kind == BuildPlan::Kind::skip) answer += " [build skipped: HEAD matches last-built SHA]";
  if (plan.kind == BuildPlan::Kind::revisions) {
    answer += "\nrevs: " + support::joined(plan.revisions, ", ");
  }
  if (note && !note->empty()) answer += "\n\n" + *note;
  return answer;
}

}  // namespace ferrule::workspace
