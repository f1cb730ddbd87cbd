#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"
#include "server/core/deferred_rows.hpp"
#include "server/core/tool_router.hpp"
#include "server/github/http_client.hpp"
#include "server/github/repo_names.hpp"
#include "server/protocol/session.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::core {

// Interfaces through which the embedding program lends the server its surroundings.
class SourceRootsProvider {
 public:
  virtual ~SourceRootsProvider() = default;
  virtual std::vector<std::string> source_roots() const = 0;
};

struct PostprocessContext {
  std::vector<std::string> source_roots;
  std::optional<std::string> active_repo;
};

class ResultPostprocessHook {
 public:
  virtual ~ResultPostprocessHook() = default;
  virtual std::optional<std::string> postprocess(const std::string& tool, const nlohmann::json& arguments,
                                                 const std::string& text, const PostprocessContext& context) = 0;
};

class PreviewMetadataProvider {
 public:
  virtual ~PreviewMetadataProvider() = default;
  virtual nlohmann::json preview(const std::string& tool, const nlohmann::json& arguments,
                                 const nlohmann::json& result) = 0;
};

// The construction record, filled by the embedding program and kept whole inside the server.
struct MethodServerConfig {
  std::vector<std::string> source_root_notes;
  std::optional<std::string> name;
  std::optional<std::string> version;  // the embedding program's own, shown in the initialize answer
  std::optional<std::string> instructions;
  std::shared_ptr<const SourceRootsProvider> source_roots_provider;
  std::shared_ptr<workspace::Workspace> workspace;
  std::shared_ptr<ResultPostprocessHook> postprocess_hook;
  // The GitHub tools are registered when `github` is set and a token is reachable at construction; they call the
  // API at `github_http.api_base` and fall back on `default_repo_provider` for a call that names no repository.
  // `screen_stargazers` is registered with them unless `screen_stargazers` is cleared.
  bool github = false;
  bool screen_stargazers = true;
  github::HttpSettings github_http;
  std::shared_ptr<const github::DefaultRepoProvider> default_repo_provider;

  MethodServerConfig with_workspace(std::shared_ptr<workspace::Workspace> shared) &&;
  MethodServerConfig with_source_roots(std::vector<std::string> roots) &&;
  MethodServerConfig with_unresolved_roots(const std::vector<std::pair<std::string, std::string>>& pairs) &&;
};

// A prompt as `prompts/list` publishes it and the handler that answers `prompts/get`.
using PromptHandler = std::function<protocol::RpcOutcome(const nlohmann::json& params, protocol::RequestContext&)>;
struct PromptRoute {
  PromptRoute() = default;
  PromptRoute(const PromptRoute&) = default;
  PromptRoute(PromptRoute&&) noexcept = default;
  PromptRoute& operator=(const PromptRoute&) = default;
  PromptRoute& operator=(PromptRoute&&) noexcept = default;
  // The definition is taken apart leaves first: a table of prompts is let go while a refused allocation unwinds
  // too, and the library's destructor of a whole tree allocates.
  ~PromptRoute() { vantrel::json_release::release_json_tree(definition); }

  nlohmann::json definition;
  std::shared_ptr<const PromptHandler> handler;
};
using PromptTable = std::map<std::string, PromptRoute>;

// Behind the server's reader-writer lock. The two tables are shared records replaced on change, so a listing or
// a call that took one keeps a consistent snapshot without holding the lock.
struct RouterState {
  std::shared_ptr<ToolRouter> tool_router;
  std::shared_ptr<PromptTable> prompt_router;
  // Tool name to the lazy skills whose pointer its description carries, in the order placed.
  std::map<std::string, std::vector<std::string>> skill_pointers;
  // "skill" while this server's own loader tool is installed.
  std::optional<std::string> skill_tool_name;
  // What the last skill injection pass published, so the next pass can take it back out.
  std::vector<std::string> skill_prompt_names;
  std::vector<std::string> advertised_skill_names;
  // Fingerprints of the bodies published per skill name; kept for the server's life.
  std::map<std::string, std::uint64_t> skill_body_fingerprints;
};

using Clock = std::chrono::steady_clock;

// Which skills each session has been handed, and which it has been pointed at, so that a tool's pointer to a
// skill is shown once and only until the skill is read.
struct SessionSkillLog {
  struct Entry {
    protocol::PeerRecord session;
    std::set<std::string> delivered;
    Clock::time_point last_activity;
    // Skills a tool answer has already pointed this session at.
    std::set<std::string> reminded;
  };
  static constexpr std::chrono::seconds kTimeToLive{600};
  static constexpr std::size_t kMaxSessions = 32;

  std::vector<Entry> entries;
  // Drops sessions idle for the time to live, then the least recently active ones beyond the ceiling.
  void prune(Clock::time_point now);
  Entry* find(const protocol::PeerRecord& session);
};

struct RetainedResult {
  RetainedResult() = default;
  RetainedResult(RetainedResult&&) = default;
  RetainedResult& operator=(RetainedResult&&) = default;
  // Its trees are taken apart leaves first: the library's destructor of a whole tree allocates, and a result
  // let go while memory is short would otherwise end the process as it is freed.
  ~RetainedResult();

  std::string result_id;
  std::string tool;
  Clock::time_point created;
  nlohmann::json arguments;
  nlohmann::json result;
  // The rows the result's structured content stands for, kept in the tool's form; none when it holds them.
  std::optional<DeferredMember> deferred;
  // What paths point into, when that is not the structured content of `result` (which is not copied).
  nlohmann::json held_payload;
  bool payload_is_structured = false;
  protocol::PeerRecord session;
  std::uint64_t retained_size = 0;
  // The compact JSON length of `result`, measured once when it is retained; every preview of it reports it.
  std::uint64_t result_bytes = 0;
  // Whether the deferred rows are in the form they are held in (DeferredRows::retained_form); the first preview
  // reads them in the tool's own form, and they change form only once its answer is on its way.
  bool rows_settled = false;

  const nlohmann::json& payload() const {
    return payload_is_structured ? result.at("structuredContent") : held_payload;
  }
  // The placeholder of the deferred rows inside payload(), and the rows, for the length walks and excerpts.
  DeferredAt deferred_at() const;
  // The result as it would have gone out whole.
  nlohmann::json whole() const;
};

// The rows of a retained result yet to take their held form, kept alive by their own handle so that the form
// can be written while the store is not locked.
struct UnsettledRows {
  std::string result_id;
  std::shared_ptr<const DeferredRows> rows;
  std::shared_ptr<const DeferredRows> held;
};

// What settling the retained results set aside, freed by its holder outside the lock.
struct RetainedLeftovers {
  std::vector<RetainedResult> released;
  std::vector<std::shared_ptr<const DeferredRows>> replaced_rows;
  std::vector<UnsettledRows> unsettled;
};

// The held form of each of the rows `leftovers` lists unsettled. Reads no part of the store.
void write_held_forms(RetainedLeftovers& leftovers);

// Complete results answered as previews, kept for the expansion tool. Bounded by count and by bytes.
struct RetainedResults {
  static constexpr std::chrono::seconds kRetention{600};
  static constexpr std::size_t kMaxEntries = 32;
  static constexpr std::uint64_t kCapacityBytes = std::uint64_t{32} << 20;

  std::deque<RetainedResult> entries;
  std::uint64_t next_id = 0;
  // Entries let go (evicted or expired) whose memory is not freed yet. A large result is many small allocations,
  // so the transport frees them once the answer of the call that let them go is written; a transport that does
  // not leaves them to the next retention, which frees them first.
  std::vector<RetainedResult> released;
  void purge_expired(Clock::time_point now);
  // Hands over the entries let go, and puts the rows of every entry not yet settled into their held form,
  // handing over the form they leave. Neither changes what any answer holds.
  RetainedLeftovers settle();
  // As settle, but the rows' held forms are left to be written by the caller (write_held_forms) outside the
  // store's lock, and put in place by put_held_forms under it.
  RetainedLeftovers begin_settle();
  // Each unsettled result still retained with the same rows takes the held form written for it; the rows it
  // leaves are handed over with the rest of `leftovers`.
  void put_held_forms(RetainedLeftovers& leftovers);
  void evict_oldest();
};

}  // namespace ferrule::core
