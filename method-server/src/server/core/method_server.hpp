#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/send_ledger.hpp"
#include "server/core/server_state.hpp"
#include "server/protocol/rpc.hpp"
#include "server/protocol/session.hpp"

namespace ferrule::core {

// The MCP method server: one shared object that answers the requests and notifications of every session. It
// keeps its tools and prompts in copy-on-write tables behind one reader-writer lock; the skill log and the
// retained results each have a mutex of their own, and no two of the three are ever held together.
class MethodServer {
 public:
  static std::shared_ptr<MethodServer> create(MethodServerConfig config);

  // The single entry of every client request; never fails other than by answering a JSON-RPC error. The
  // params are taken, so that a transport done with them hands a tool its arguments without a copy.
  protocol::RpcOutcome handle_request(const std::string& method, nlohmann::json params,
                                      protocol::RequestContext& context);
  // Client notifications; answers nothing and never fails.
  void handle_notification(const std::string& method, const nlohmann::json& params, protocol::RequestContext& context);

  nlohmann::json server_info();

  // The connected client, set by the transport for exactly as long as its connection lasts (none outside).
  void attach_client(protocol::ClientChannel* channel);
  // Queues a notification for the connected client; false when no client is connected.
  bool notify_client(const std::string& method, nlohmann::json params);
  nlohmann::json list_tools(const protocol::RequestContext& context);
  nlohmann::json list_prompts(const protocol::RequestContext& context);
  protocol::RpcOutcome call_tool(nlohmann::json params, protocol::RequestContext& context);
  protocol::RpcOutcome get_prompt(const nlohmann::json& params, protocol::RequestContext& context);

  // Adds a route of the embedding program; its successful results gain the skill hint of its tool.
  void register_tool_route(ToolRoute route);
  // Adds or replaces a prompt (the skill injection publishes skills this way).
  void register_prompt(std::string name, PromptRoute route);
  void install_preview_provider(std::shared_ptr<PreviewMetadataProvider> provider);

  const MethodServerConfig& config() const { return config_; }
  SendLedger* send_ledger() const { return send_ledger_.get(); }

  // Snapshots of the router state, each taken under the read lock and released at once.
  std::shared_ptr<const ToolRouter> tool_router_snapshot() const;
  std::shared_ptr<const PromptTable> prompt_table_snapshot() const;
  std::optional<std::string> skill_tool_name() const;
  std::optional<std::vector<std::string>> skill_pointers_for(const std::string& tool) const;
  // "expand_response", with "_" appended while an enabled route bears the name.
  std::string expansion_tool_name() const;

  std::mutex& skill_log_mutex() { return skill_log_mutex_; }
  SessionSkillLog& skill_log() { return skill_log_; }
  std::mutex& retained_mutex() { return retained_mutex_; }
  RetainedResults& retained_results() { return retained_; }
  // Frees the retained results let go since the last call and puts the rows of those retained since into their
  // held form; a transport calls it once an answer is written, so that neither delays the answer.
  void settle_retained_results();
  std::shared_ptr<PreviewMetadataProvider> preview_provider() const;

  // Runs `change` on the router state under the write lock, with the tool router made unique first.
  template <typename Change>
  void change_router(Change&& change) {
    std::unique_lock lock(router_mutex_);
    if (router_state_.tool_router.use_count() > 1) {
      router_state_.tool_router = std::make_shared<ToolRouter>(*router_state_.tool_router);
    }
    change(*router_state_.tool_router, router_state_);
  }

 private:
  explicit MethodServer(MethodServerConfig config) : config_(std::move(config)) {}

  MethodServerConfig config_;
  mutable std::shared_mutex router_mutex_;
  RouterState router_state_;
  std::mutex skill_log_mutex_;
  SessionSkillLog skill_log_;
  std::mutex retained_mutex_;
  RetainedResults retained_;
  mutable std::mutex preview_mutex_;
  std::shared_ptr<PreviewMetadataProvider> preview_provider_;
  std::unique_ptr<SendLedger> send_ledger_;
  std::mutex client_mutex_;  // held while a notification is handed to the client, so detaching waits for it
  protocol::ClientChannel* client_ = nullptr;
};

// The calling session of the tool call running on this thread; none outside a tool call.
protocol::PeerRecord calling_session();

// Sets the calling session for the life of the scope, which holds it: the thread keeps only a plain pointer to
// the innermost scope's, since a thread_local object with a destructor has the C library register that destructor
// on the thread's first call, and ends the process when the allocation it makes for that is refused.
class CallingSessionScope {
 public:
  explicit CallingSessionScope(protocol::PeerRecord session);
  ~CallingSessionScope();
  CallingSessionScope(const CallingSessionScope&) = delete;
  CallingSessionScope& operator=(const CallingSessionScope&) = delete;

 private:
  protocol::PeerRecord session_;
  const protocol::PeerRecord* previous_;
};

}  // namespace ferrule::core
