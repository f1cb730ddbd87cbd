#pragma once

#include <memory>
#include <mutex>

#include "server/core/tool_router.hpp"
#include "server/github/element_cache.hpp"
#include "server/github/http_client.hpp"
#include "server/github/repo_names.hpp"
#include "server/github/stargazer_run.hpp"

namespace ferrule::core {

// The state the GitHub routes share: one client and the server's default repository.
struct GithubToolState {
  std::shared_ptr<const github::GithubClient> client;
  std::shared_ptr<const github::DefaultRepoProvider> default_repo;
  // Held across a whole fetch or drill-down, so a drill-down never sees a half-replaced entry.
  std::mutex element_cache_mutex;
  github::ElementCache element_cache;
  // Gathered screens for re-ranks and drill-downs; it takes its own lock.
  github::ScreenCache screen_cache;
};

ToolRoute github_api_route(std::shared_ptr<GithubToolState> state);
ToolRoute github_issues_route(std::shared_ptr<GithubToolState> state);
ToolRoute screen_stargazers_route(std::shared_ptr<GithubToolState> state);

// Registers the GitHub tools when `enabled` and a token is reachable now, `screen_stargazers` among them when
// that switch is on too; says in the log why it did not.
void register_github_tools(MethodServer& server, bool enabled, bool screen_stargazers,
                           const github::HttpSettings& settings,
                           std::shared_ptr<const github::DefaultRepoProvider> default_repo);

// The text with every occurrence of the current token replaced, so that an answer that echoes a request's
// headers back can never hand the token to an agent.
std::string without_token(std::string text);

}  // namespace ferrule::core
