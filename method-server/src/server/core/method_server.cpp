/*
 * Sets up the server and guards its shared state. create fills the routers before the object is
 * shared; later registrations go through the write lock, and readers get a shared pointer or a
 * copy to use once the lock is gone. The client channel, the preview provider and the retained
 * results have a mutex apiece. Apart from these, a thread-local pointer tells code inside a tool
 * call which session is calling.
 */
#include "server/core/method_server.hpp"

#include <cstdlib>

#include "json_release/json_tree_release.hpp"
#include "server/core/github_tools.hpp"
#include "server/core/repo_management_tool.hpp"
#include "server/core/send_ledger.hpp"
#include "server/core/set_root_dir_tool.hpp"
#include "server/core/source_tools.hpp"
#include "server/core/typed_tool.hpp"

namespace ferrule::core {
namespace {

thread_local const protocol::PeerRecord* t_calling_session = nullptr;

}  // namespace

protocol::PeerRecord calling_session() { return t_calling_session == nullptr ? nullptr : *t_calling_session; }

CallingSessionScope::CallingSessionScope(protocol::PeerRecord session)
    : session_(std::move(session)), previous_(t_calling_session) {
  // Scopes nest: with A open, opening B saves A's pointer and B's end puts it back. They must
  // therefore close in reverse order, on the thread that opened them.
  t_calling_session = &session_;
}

CallingSessionScope::~CallingSessionScope() { t_calling_session = previous_; }

std::shared_ptr<MethodServer> MethodServer::create(MethodServerConfig config) {
  // Nothing is shared yet, so the routes go in without the lock.
  auto router = std::make_shared<ToolRouter>();
  router->insert(ping_route());
  router->insert(read_source_route());
  router->insert(grep_route());
  router->insert(list_source_route());
  if (config.workspace && config.workspace->kind() == workspace::WorkspaceKind::local) {
    router->insert(set_root_dir_route(config.workspace));
  }
  if (config.workspace && config.workspace->kind() == workspace::WorkspaceKind::github) {
    router->insert(repo_management_route(config.workspace));
  }

  // The constructor is private, so make_shared cannot reach it. config is moved from here on,
  // hence the workspace routes above and server->config_ below.
  std::shared_ptr<MethodServer> server(new MethodServer(std::move(config)));
  server->router_state_.tool_router = std::move(router);
  server->router_state_.prompt_router = std::make_shared<PromptTable>();
  // The variable is read once: a running server's ledger does not come and go with its environment.
  if (const char* path = std::getenv("FERRULE_SEND_LEDGER"); path != nullptr && *path != '\0') {
    server->send_ledger_ = std::make_unique<SendLedger>(path);
  }
  // Has to follow the two router assignments: change_router and register_prompt dereference those
  // pointers.
  register_github_tools(*server, server->config_.github, server->config_.screen_stargazers,
                        server->config_.github_http, server->config_.default_repo_provider);
  return server;
}

void MethodServer::attach_client(protocol::ClientChannel* channel) {
  std::lock_guard lock(client_mutex_);
  client_ = channel;
}

bool MethodServer::notify_client(const std::string& method, nlohmann::json params) {
  // The mutex is not recursive, so a channel's notify must not call back into attach_client or
  // notify_client on this thread.
  std::lock_guard lock(client_mutex_);
  if (client_ == nullptr) return false;
  client_->notify(method, std::move(params));
  return true;
}

nlohmann::json MethodServer::server_info() {
  // Member by member, each member made before its value, and released leaves first when a refused allocation
  // unwinds through it: the library's destructor allocates.
  nlohmann::json info = nlohmann::json::object();
  // Declared after info so that it is destroyed first, while info is still there to be taken
  // apart.
  const vantrel::json_release::JsonTreeUnwindRelease release_info(info);
  info["protocolVersion"] = "2024-11-05";
  // This reference and the one to serverInfo stay valid as members are added, because json objects
  // are a std::map by default.
  nlohmann::json& capabilities = info["capabilities"];
  capabilities["tools"]["listChanged"] = true;
  capabilities["prompts"]["listChanged"] = false;
  nlohmann::json& about = info["serverInfo"];
  about["name"] = config_.name.value_or("MCP Server");
  about["version"] = config_.version.value_or("0.4.13");
  if (config_.instructions) info["instructions"] = *config_.instructions;
  if (send_ledger_) {
    send_ledger_->append("initialize", std::nullopt,
                         {{"instructions_bytes", config_.instructions ? config_.instructions->size() : 0},
                          {"total_bytes", json_serialized_len(info)}});
  }
  return info;
}

std::shared_ptr<const ToolRouter> MethodServer::tool_router_snapshot() const {
  std::shared_lock lock(router_mutex_);
  // The copy raises the use count, which is what makes change_router clone the router: with one
  // snapshot out the count is 2; with none it is 1 and the router is edited in place.
  return router_state_.tool_router;
}

std::shared_ptr<const PromptTable> MethodServer::prompt_table_snapshot() const {
  std::shared_lock lock(router_mutex_);
  return router_state_.prompt_router;
}

std::optional<std::string> MethodServer::skill_tool_name() const {
  std::shared_lock lock(router_mutex_);
  return router_state_.skill_tool_name;
}

std::optional<std::vector<std::string>> MethodServer::skill_pointers_for(const std::string& tool) const {
  std::shared_lock lock(router_mutex_);
  const auto it = router_state_.skill_pointers.find(tool);
  // No entry for the tool gives nullopt, which a caller can tell from an entry with an empty list.
  if (it == router_state_.skill_pointers.end()) return std::nullopt;
  return it->second;
}

std::string MethodServer::expansion_tool_name() const {
  const auto router = tool_router_snapshot();
  // A disabled route does not reserve its name. With expand_response and expand_response_ both
  // enabled, the result is expand_response__.
  std::string name = "expand_response";
  while (router->has_enabled(name)) name += '_';
  return name;
}

void MethodServer::settle_retained_results() {
  RetainedLeftovers leftovers;
  {
    std::lock_guard lock(retained_mutex_);
    leftovers = retained_.begin_settle();
  }
  // Written outside the lock: the next call's budget step needs the store meanwhile.
  if (!leftovers.unsettled.empty()) {
    write_held_forms(leftovers);
    std::lock_guard lock(retained_mutex_);
    retained_.put_held_forms(leftovers);
  }
  // Freed here, outside the lock.
}

std::shared_ptr<PreviewMetadataProvider> MethodServer::preview_provider() const {
  std::lock_guard lock(preview_mutex_);
  return preview_provider_;
}

void MethodServer::install_preview_provider(std::shared_ptr<PreviewMetadataProvider> provider) {
  std::lock_guard lock(preview_mutex_);
  preview_provider_ = std::move(provider);
}

void MethodServer::register_tool_route(ToolRoute route) {
  // A route that sets adds_skill_notes is left unwrapped. The wrapping comes before change_router,
  // so it is done without the write lock.
  if (!route.adds_skill_notes) route.call = with_skill_hint(route.definition.name, std::move(route.call));
  change_router([&](ToolRouter& router, RouterState&) { router.insert(std::move(route)); });
}

void MethodServer::register_prompt(std::string name, PromptRoute route) {
  std::unique_lock lock(router_mutex_);
  // Copied even when nobody holds a snapshot, so snapshots taken earlier keep the old prompts. The
  // copy is made under the write lock; otherwise two registrations at once could start from the
  // same table and one would be lost.
  auto table = std::make_shared<PromptTable>(*router_state_.prompt_router);
  table->insert_or_assign(std::move(name), std::move(route));
  router_state_.prompt_router = std::move(table);
}

}  // namespace ferrule::core
