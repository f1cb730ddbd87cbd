/*
 * Builds the server's configuration and keeps two stores in order: the log of skills per session
 * and the results retained behind previews. Retained entries that expire or are evicted move from
 * `entries` to `released`, and settling hands them to the caller to free. Settling runs in a fixed
 * order: begin_settle lists the rows, write_held_forms converts them, put_held_forms swaps them
 * in.
 */
#include "server/core/server_state.hpp"

#include <algorithm>
#include <utility>

#include "server/support/quoted.hpp"

#include "json_release/json_tree_release.hpp"

namespace ferrule::core {
namespace {

class FixedRootsProvider final : public SourceRootsProvider {
 public:
  explicit FixedRootsProvider(std::vector<std::string> roots) : roots_(std::move(roots)) {}
  std::vector<std::string> source_roots() const override { return roots_; }

 private:
  std::vector<std::string> roots_;
};

class WorkspaceRootsProvider final : public SourceRootsProvider {
 public:
  explicit WorkspaceRootsProvider(std::shared_ptr<workspace::Workspace> workspace) : workspace_(std::move(workspace)) {}
  std::vector<std::string> source_roots() const override {
    // The workspace is asked on each call, so a root swapped later shows up without a new
    // provider. No active root gives an empty list.
    if (auto root = workspace_->active_root()) return {support::display_path(*root)};
    return {};
  }

 private:
  std::shared_ptr<workspace::Workspace> workspace_;
};

}  // namespace

MethodServerConfig MethodServerConfig::with_workspace(std::shared_ptr<workspace::Workspace> shared) && {
  // The provider and the lambda each take their own share of the workspace, so the move into the
  // member has to come last.
  source_roots_provider = std::make_shared<WorkspaceRootsProvider>(shared);
  default_repo_provider =
      std::make_shared<const github::DefaultRepoProvider>([shared] { return shared->default_repo(); });
  workspace = std::move(shared);
  return std::move(*this);
}

MethodServerConfig MethodServerConfig::with_source_roots(std::vector<std::string> roots) && {
  source_roots_provider = std::make_shared<FixedRootsProvider>(std::move(roots));
  return std::move(*this);
}

MethodServerConfig MethodServerConfig::with_unresolved_roots(
    const std::vector<std::pair<std::string, std::string>>& pairs) && {
  // Notes of an earlier call are replaced, not added to.
  source_root_notes.clear();
  for (const auto& [declared, resolved] : pairs) {
    source_root_notes.push_back("declared source root " + support::quoted(declared) + " did not resolve: " +
                                support::lossy_text(resolved) + " is not an existing directory");
  }
  return std::move(*this);
}

void SessionSkillLog::prune(Clock::time_point now) {
  // A session idle for exactly 600 seconds is dropped and one idle for 599 stays. An entry stamped
  // later than `now` is kept, as the first test fails for it.
  std::erase_if(entries, [&](const Entry& entry) {
    return entry.last_activity <= now && now - entry.last_activity >= kTimeToLive;
  });
  while (entries.size() > kMaxSessions) {
    // min_element keeps the first among equals, the earliest in list order.
    entries.erase(std::min_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.last_activity < b.last_activity;
    }));
  }
}

// Sessions are matched by the identity of their record, not its contents. The returned pointer
// leads into the vector, so it holds only until entries are added or removed.
SessionSkillLog::Entry* SessionSkillLog::find(const protocol::PeerRecord& session) {
  for (Entry& entry : entries) {
    if (entry.session.get() == session.get()) return &entry;
  }
  return nullptr;
}

DeferredAt RetainedResult::deferred_at() const {
  if (!deferred) return {};
  // The rows are passed as a plain pointer, valid only while this entry still holds them;
  // put_held_forms can replace them.
  return DeferredAt{deferred_placeholder(result, *deferred), deferred->rows.get(), {}};
}

nlohmann::json RetainedResult::whole() const { return whole_result(result, deferred); }

RetainedResult::~RetainedResult() {
  vantrel::json_release::release_json_tree(arguments);
  vantrel::json_release::release_json_tree(result);
  vantrel::json_release::release_json_tree(held_payload);
}

void RetainedResults::purge_expired(Clock::time_point now) {
  std::erase_if(entries, [&](RetainedResult& entry) {
    // An entry aged 600 seconds or more goes to `released`, so its trees are not freed during the
    // purge. One created after `now` is kept.
    if (entry.created > now || now - entry.created < kRetention) return false;
    released.push_back(std::move(entry));
    return true;
  });
}

RetainedLeftovers RetainedResults::settle() {
  RetainedLeftovers leftovers = begin_settle();
  write_held_forms(leftovers);
  put_held_forms(leftovers);
  return leftovers;
}

RetainedLeftovers RetainedResults::begin_settle() {
  RetainedLeftovers leftovers;
  leftovers.released.swap(released);
  for (RetainedResult& entry : entries) {
    if (entry.rows_settled) continue;
    // Settled from here on, so that a settle meanwhile does not write the same form again.
    entry.rows_settled = true;
    // The copied handle keeps the rows alive even if the entry is evicted before their held form
    // is written.
    if (entry.deferred) leftovers.unsettled.push_back({entry.result_id, entry.deferred->rows, nullptr});
  }
  return leftovers;
}

void RetainedResults::put_held_forms(RetainedLeftovers& leftovers) {
  for (UnsettledRows& unsettled : leftovers.unsettled) {
    // Without a held form the entry keeps the rows it has.
    if (!unsettled.held) continue;
    // The result may have been let go meanwhile; its held form then goes with the leftovers.
    for (RetainedResult& entry : entries) {
      // The id alone is not enough: the entry must still hold the same rows the form was written
      // from.
      if (entry.result_id != unsettled.result_id || !entry.deferred || entry.deferred->rows != unsettled.rows) continue;
      // The old rows move into the leftovers, so dropping their last handle, which may free much
      // memory, is left to the holder.
      leftovers.replaced_rows.push_back(std::exchange(entry.deferred->rows, std::move(unsettled.held)));
      break;
    }
  }
}

void write_held_forms(RetainedLeftovers& leftovers) {
  for (UnsettledRows& unsettled : leftovers.unsettled) unsettled.held = unsettled.rows->retained_form();
}

// The front counts as the oldest, so entries have to be added at the back in order of creation. An
// empty store is left as it is.
void RetainedResults::evict_oldest() {
  if (entries.empty()) return;
  released.push_back(std::move(entries.front()));
  entries.pop_front();
}

}  // namespace ferrule::core
