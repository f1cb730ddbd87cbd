/*
 * Exposes GitHub access as tool routes over one shared state, registered only when the tools are
 * enabled and a token is reachable. A route's handler reads its decoded arguments through the
 * optional_* helpers, settles which repository is meant where one is needed, and passes the work
 * to the github namespace. Whatever comes back, answer or error, leaves through outcome_of or
 * failed, which set the failure flag and run the text through without_token. The handlers hold the
 * state by shared pointer, so the client and caches live as long as a route does.
 */
#include "server/core/github_tools.hpp"

#include "server/args/tool_args.hpp"
#include "server/core/method_server.hpp"
#include "server/core/typed_tool.hpp"
#include "server/github/github_api.hpp"
#include "server/github/issue_lists.hpp"
#include "server/github/stargazer_run.hpp"
#include "server/support/logging.hpp"

namespace ferrule::core {
namespace {

// The 80 KB named here is kDefaultTruncateAt; change the two together.
constexpr const char* kGithubApiDescription =
    "Read-only GET against the GitHub REST API. `path` may be a repo-relative endpoint (\"pulls?state=open\", "
    "\"commits/abc123\", \"branches\", \"compare/main...feature\") which is auto-prefixed with /repos/<repo_name>/, "
    "or a top-level resource (\"search/issues?q=...\", \"users/plumwick\", \"repos/owner/name\") which passes "
    "through. A leading slash is optional and accepted on either form. Returns JSON, truncated at 80 KB by default.";

// The defaults promised here (kind "all", state "open", limit 20) are set by the handler in
// github_issues_route, so the text and the handler must change together.
constexpr const char* kGithubIssuesDescription =
    "Search, list, or fetch GitHub issues / pull requests / Discussions. Pass `number=N` for FETCH (single "
    "issue/PR/discussion); `query=\"...\"` for SEARCH (across issues+PRs and Discussions); neither for LIST. `kind` "
    "\xE2\x88\x88 \"issue\" / \"pr\" / \"discussion\" / \"all\" (default). `state` \xE2\x88\x88 \"open\" (default) / "
    "\"closed\" / \"all\". `limit` caps result count (default 20). `labels` is a comma-separated string. "
    "`repo_name=\"org/repo\"` overrides the active repo for one call. FETCH responses collapse big code blocks / "
    "patches / comments into `cb_N` / `patch_N` / `comment_N` / `overflow` placeholders; pass `element_id=\"cb_1\"` "
    "(with the same `number`) to retrieve a single element, optionally narrowed by `lines=\"40-60\"` or "
    "`grep=\"pat\"`. `refresh=true` bypasses the cache for re-fetch.";

constexpr const char* kScreenStargazersDescription =
    "Screen the people around a GitHub repository \xE2\x80\x94 its stargazers (`repo=\"owner/repo\"`, default the "
    "active repo) or an explicit `users=\"a,b\"` list \xE2\x80\x94 and sort them for outreach: adopters of the "
    "repo's package, on-domain builders (`keywords`, auto-derived from the repo when absent), reach, quality, "
    "stack peers (`stack`) and cohorts. Focus with `preset` (outreach / peers / legends / intel / adopters) or "
    "`rank_by` + filters and `top`. The screen is cached: pass `element_id` (`cohort:<key>`, `user:<login>`, "
    "`user:<login>/repo:<name>`, `.../readme`) to drill in, `refresh=true` to gather anew.";

constexpr std::size_t kDefaultTruncateAt = 80000;
constexpr std::uint64_t kDefaultDrillContext = 3;

// A missing argument and one of the wrong type both read as none, without an error. An empty
// string is a value: `kind=""` is passed on as empty and does not become "all".
std::optional<std::string> optional_text(const nlohmann::json& decoded, const char* name) {
  const auto found = decoded.find(name);
  if (found == decoded.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The JSON parser stores a non-negative integer as unsigned, so 7 reads as 7, while -7, 7.5 and
// "7" read as none and the caller's default applies. Zero is a count like another, not an absence.
std::optional<std::uint64_t> optional_count(const nlohmann::json& decoded, const char* name) {
  const auto found = decoded.find(name);
  if (found == decoded.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

std::optional<bool> optional_flag(const nlohmann::json& decoded, const char* name) {
  const auto found = decoded.find(name);
  if (found == decoded.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// An absent, empty or unknown name is no error: it falls through to relatedness. "reach" gives
// popularity and "substance" gives effort.
github::ScoreAxis axis_named(const std::optional<std::string>& name) {
  const std::string lowered = github::lower_text(name.value_or(std::string()));
  if (lowered == "popularity" || lowered == "popular" || lowered == "reach") return github::ScoreAxis::popularity;
  if (lowered == "effort" || lowered == "substance") return github::ScoreAxis::effort;
  if (lowered == "recency" || lowered == "recent" || lowered == "active") return github::ScoreAxis::recency;
  return github::ScoreAxis::relatedness;
}

// A preset's view; else an explicit one when any filter or axis is given; else none (the full overview).
std::optional<github::ScreenSelection> screen_selection(const nlohmann::json& decoded) {
  const std::uint64_t top = optional_count(decoded, "top").value_or(10);
  // A preset wins over everything else: rank_by and the filters are not even read, and only `top`
  // is passed along with it.
  if (const auto preset = optional_text(decoded, "preset")) return github::resolve_preset(*preset, top);
  const auto rank_by = optional_text(decoded, "rank_by");
  const auto min_keywords = optional_count(decoded, "min_keywords");
  const auto active_since = optional_text(decoded, "active_since");
  const bool adopters_only = optional_flag(decoded, "adopters_only").value_or(false);
  const bool stack_only = optional_flag(decoded, "stack_only").value_or(false);
  // `top` alone selects nothing, so top=5 with no filter still gives the overview. A flag set to
  // false counts as absent, but min_keywords=0 counts as given. With min_keywords=2 and nothing
  // else, the selection ranks by relatedness and keeps the default top of 10.
  if (!rank_by && !min_keywords && !active_since && !adopters_only && !stack_only) return std::nullopt;
  github::ScreenSelection selection;
  selection.min_keywords = min_keywords;
  selection.active_since = active_since;
  selection.adopters_only = adopters_only;
  selection.stack_only = stack_only;
  selection.label = "SELECTION";
  selection.top = top;
  selection.rank_by = axis_named(rank_by);
  return selection;
}

}  // namespace

// Declared in the header, so it sits between the two unnamed namespaces and not inside one. The
// token is looked up on each call, so the text is checked against the one set now, not the one
// found at registration.
std::string without_token(std::string text) {
  const auto token = github::github_token_from_env();
  if (!token) return text;
  static constexpr std::string_view kHidden = "[token hidden]";
  // The search goes on after the inserted marker, so a marker is never searched again. A token
  // found at 10 is replaced by the 14 characters of kHidden, and the next search starts at 24.
  for (auto at = text.find(*token); at != std::string::npos; at = text.find(*token, at + kHidden.size())) {
    text.replace(at, token->size(), kHidden);
  }
  return text;
}

namespace {

// A refusal or a failed request is flagged, so that a host that reads the flag does not take the failure text for
// the data asked for; the text still says what went wrong.
ToolOutcome failed(std::string text) { return ToolOutcome{without_token(std::move(text)), true}; }

// Error texts take the same way out as answers, so a failure that quotes the request has its token
// replaced too.
ToolOutcome outcome_of(github::Answer answer) {
  if (!answer) return failed(std::move(answer.error()));
  return ToolOutcome{without_token(std::move(*answer)), false};
}

}  // namespace

ToolRoute github_api_route(std::shared_ptr<GithubToolState> state) {
  return typed_tool_route(
      "github_api", kGithubApiDescription, args::github_api_args(), [state](const nlohmann::json& decoded) {
        const std::string path = optional_text(decoded, "path").value_or(std::string());
        // A top-level resource is read whatever the repository settings say.
        auto repo = github::resolve_repo_name(optional_text(decoded, "repo_name"), state->default_repo.get());
        // An unresolved repository is an error only for a repo-relative path such as "branches".
        // For "search/issues?q=x" the error is dropped and the call below gets an empty repository
        // name, which therefore goes only with a top-level path.
        if (!repo && !github::names_top_level_resource(path)) return failed(repo.error());
        std::size_t truncate_at = kDefaultTruncateAt;
        // An explicit 0 is handed on as 0; the default stands only when the argument is absent or
        // not an unsigned number.
        if (const auto found = decoded.find("truncate_at"); found != decoded.end() && found->is_number_unsigned()) {
          truncate_at = found->get<std::size_t>();
        }
        return outcome_of(github::github_api_get(*state->client, repo.value_or(std::string()), path, truncate_at));
      });
}

ToolRoute github_issues_route(std::shared_ptr<GithubToolState> state) {
  return typed_tool_route(
      "github_issues", kGithubIssuesDescription, args::github_issues_args(), [state](const nlohmann::json& decoded) {
        auto repo = github::resolve_repo_name(optional_text(decoded, "repo_name"), state->default_repo.get());
        if (!repo) return failed(repo.error());
        const auto element_id = optional_text(decoded, "element_id");
        // `number` alone decides on a fetch: query, kind, state, sort, limit and labels are then
        // ignored. A number of the wrong type reads as none, and the request goes on as a search
        // or list.
        if (const auto number = optional_count(decoded, "number")) {
          const github::DrillDown drill{element_id, optional_text(decoded, "lines"), optional_text(decoded, "grep"),
                                        optional_count(decoded, "context").value_or(kDefaultDrillContext)};
          const bool refresh = decoded.value("refresh", false);
          // Taken before the call and held until its outcome is built, so fetches through this
          // cache run one at a time, even for different items. Search and list below do not use
          // the cache and do not wait for it.
          std::lock_guard lock(state->element_cache_mutex);
          return outcome_of(
              github::element_cache_get_or_fetch(state->element_cache, *state->client, *repo, *number, drill, refresh));
        }
        // Reached only without a number. Going on would answer a request for one element with a
        // list, so it is refused instead.
        if (element_id) return failed("element_id requires `number=N` (the issue/PR being drilled into).");
        github::ItemQuery query;
        query.repo = *repo;
        // Left as none when absent, as are sort and labels, so the dispatcher can tell a search
        // from a list; kind, state and limit get their defaults here.
        query.query = optional_text(decoded, "query");
        query.kind = optional_text(decoded, "kind").value_or("all");
        query.state = optional_text(decoded, "state").value_or("open");
        query.sort = optional_text(decoded, "sort");
        query.limit = optional_count(decoded, "limit").value_or(20);
        query.labels = optional_text(decoded, "labels");
        return outcome_of(github::dispatch_github_issues(*state->client, query));
      });
}

ToolRoute screen_stargazers_route(std::shared_ptr<GithubToolState> state) {
  return typed_tool_route(
      "screen_stargazers", kScreenStargazersDescription, args::screen_stargazers_args(),
      [state](const nlohmann::json& decoded) {
        github::ScreenSeed seed;
        // An explicit list of users takes the place of a repository: `repo` is then not read or
        // resolved, so this works with no active repository as well.
        if (const auto users = optional_text(decoded, "users")) {
          seed.source = github::split_comma_list(*users);
        } else {
          auto repo = github::resolve_repo_name(optional_text(decoded, "repo"), state->default_repo.get());
          if (!repo) return failed(repo.error());
          seed.source = std::move(*repo);
        }
        github::ScreenConfig config;
        config.max_stargazers = optional_count(decoded, "max_stargazers");
        // Each keyword goes through lower_text, while the stack entries below are passed on as
        // they were split. Without either argument its list stays as ScreenConfig sets it up.
        if (const auto keywords = optional_text(decoded, "keywords")) {
          for (auto& keyword : github::split_comma_list(*keywords)) config.keywords.push_back(github::lower_text(keyword));
        }
        if (const auto stack = optional_text(decoded, "stack")) config.stack = github::split_comma_list(*stack);
        // No lock is taken here, unlike in github_issues: the element cache's mutex does not cover
        // screens, and the screen cache does its own locking.
        return outcome_of(github::screen_repository_stargazers(
            state->screen_cache, *state->client, seed, config, screen_selection(decoded),
            optional_text(decoded, "element_id"), optional_flag(decoded, "refresh").value_or(false)));
      });
}

void register_github_tools(MethodServer& server, bool enabled, bool screen_stargazers,
                           const github::HttpSettings& settings,
                           std::shared_ptr<const github::DefaultRepoProvider> default_repo) {
  if (!enabled) {
    log::emit(log::Level::debug, "ferrule::server::server",
              "GitHub tools disabled (default) \xE2\x80\x94 set `builtins.github: true` in the manifest to register "
              "github_issues / github_api / screen_stargazers.");
    return;
  }
  // Checked once, at registration: a token set later does not make the tools appear until this
  // function runs again.
  if (!github::github_token_from_env()) {
    log::emit(log::Level::info, "ferrule::server::server",
              "`builtins.github: true` is set but no GitHub token is reachable \xE2\x80\x94 github_issues / github_api "
              "tools hidden from the agent. Set GITHUB_TOKEN (env or the manifest's env_file) and restart to enable "
              "them.");
    return;
  }
  // One state for all the routes, filled in before the first is registered, since a handler
  // dereferences the client without checking it. Sharing it also means that the tools use the same
  // client and resolve a missing repository name through the same provider.
  auto state = std::make_shared<GithubToolState>();
  state->client = std::make_shared<const github::GithubClient>(github::settings_from_environment(settings));
  state->default_repo = std::move(default_repo);
  server.register_tool_route(github_issues_route(state));
  server.register_tool_route(github_api_route(state));
  if (screen_stargazers) server.register_tool_route(screen_stargazers_route(state));
}

}  // namespace ferrule::core
