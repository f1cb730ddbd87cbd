#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/github/http_client.hpp"

namespace ferrule::github {

// What LIST and SEARCH of `github_issues` are asked.
struct ItemQuery {
  std::string repo;
  std::optional<std::string> query;
  std::string kind = "all";
  std::string state = "open";
  std::optional<std::string> sort;
  std::uint64_t limit = 20;
  std::optional<std::string> labels;
};

// " repo:{repo}", then the type, state and label qualifiers (a label with a space in double quotes).
std::string search_qualifiers(const std::string& repo, const std::string& kind, const std::string& state,
                              const std::optional<std::string>& labels);

// "  #{number}{labels} {title} — {author} ({date}{comments})", with "[PR] " before the title of a pull request.
std::string issue_line(const nlohmann::json& item);

// SEARCH: issues and pull requests through the REST search, discussions through GraphQL, by kind.
Answer search_github_items(const GithubClient& client, const ItemQuery& query);

// LIST: the newest items of a kind, one page of at most 100.
Answer list_github_items(const GithubClient& client, const ItemQuery& query);

// SEARCH when a query is given (an empty one too), LIST otherwise. The repository is checked first.
Answer dispatch_github_issues(const GithubClient& client, const ItemQuery& query);

}  // namespace ferrule::github
