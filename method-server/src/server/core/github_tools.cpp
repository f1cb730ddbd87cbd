#include "server/core/github_tools.hpp"

#include "server/args/tool_args.hpp"
#include "server/core/method_server.hpp"
#include "server/core/typed_tool.hpp"
#include "server/github/github_api.hpp"
#include "server/support/logging.hpp"

namespace ferrule::core {
namespace {

constexpr const char* kGithubApiDescription =
    "Read-only GET against the GitHub REST API. `path` may be a repo-relative endpoint (\"pulls?state=open\", "
    "\"commits/abc123\", \"branches\", \"compare/main...feature\") which is auto-prefixed with /repos/<repo_name>/, "
    "or a top-level resource (\"search/issues?q=...\", \"users/plumwick\", \"repos/owner/name\") which passes "
    "through. A leading slash is optional and accepted on either form. Returns JSON, truncated at 80 KB by default.";

constexpr std::size_t kDefaultTruncateAt = 80000;

std::optional<std::string> optional_text(const nlohmann::json& decoded, const char* name) {
  const auto found = decoded.find(name);
  if (found == decoded.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::string without_token(std::string text) {
  const auto token = github::github_token_from_env();
  if (!token) return text;
  static constexpr std::string_view kHidden = "[token hidden]";
  for (auto at = text.find(*token); at != std::string::npos; at = text.find(*token, at + kHidden.size())) {
    text.replace(at, token->size(), kHidden);
  }
  return text;
}

ToolRoute github_api_route(std::shared_ptr<const GithubToolState> state) {
  return typed_tool_route(
      "github_api", kGithubApiDescription, args::github_api_args(), [state](const nlohmann::json& decoded) {
        auto repo = github::resolve_repo_name(optional_text(decoded, "repo_name"), state->default_repo.get());
        if (!repo) return ToolOutcome{without_token(repo.error()), false};
        std::size_t truncate_at = kDefaultTruncateAt;
        if (const auto found = decoded.find("truncate_at"); found != decoded.end() && found->is_number_unsigned()) {
          truncate_at = found->get<std::size_t>();
        }
        const std::string path = optional_text(decoded, "path").value_or(std::string());
        return ToolOutcome{without_token(github::github_api_get(*state->client, *repo, path, truncate_at)), false};
      });
}

void register_github_tools(MethodServer& server, bool enabled, const github::HttpSettings& settings,
                           std::shared_ptr<const github::DefaultRepoProvider> default_repo) {
  if (!enabled) {
    log::emit(log::Level::debug, "ferrule::server::server",
              "GitHub tools disabled (default) \xE2\x80\x94 set `builtins.github: true` in the manifest to register "
              "github_issues / github_api / screen_stargazers.");
    return;
  }
  if (!github::github_token_from_env()) {
    log::emit(log::Level::info, "ferrule::server::server",
              "`builtins.github: true` is set but no GitHub token is reachable \xE2\x80\x94 github_issues / github_api "
              "tools hidden from the agent. Set GITHUB_TOKEN (env or the manifest's env_file) and restart to enable "
              "them.");
    return;
  }
  auto state = std::make_shared<GithubToolState>();
  state->client = std::make_shared<const github::GithubClient>(github::settings_from_environment(settings));
  state->default_repo = std::move(default_repo);
  server.register_tool_route(github_api_route(state));
}

}  // namespace ferrule::core
