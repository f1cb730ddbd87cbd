#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "server/github/http_client.hpp"

namespace ferrule::github {

// Whether a `github_api` path names a resource outside any repository (search/, users/, orgs/, gists/,
// rate_limit, repos/), which needs no repository name.
bool names_top_level_resource(std::string_view path);

// Refuses a path whose part before "?" holds a "." or ".." segment (plain or percent-encoded): joined under
// /repos/{repo}/ it would reach another resource than the one the agent sees named.
std::expected<void, std::string> check_api_path(std::string_view path);

// The address that a `github_api` path names: one leading "/" dropped; top-level resources (search/, users/,
// orgs/, gists/, rate_limit, repos/) under the API base, any other path under /repos/{repo}/. Bytes that cannot
// stand in an address (controls, spaces, quotes, non-ASCII and the like) are percent-encoded, so that agent text
// can neither end the address early nor reach the request line as anything but path and query.
std::string github_api_url(const GithubClient& client, std::string_view repo, std::string_view path);

// The body of the `github_api` tool: the repository checked, the resource read, written as indented JSON and cut
// at `truncate_at` bytes (on a character boundary) with "... (truncated, refine your query)" after the cut.
// A refused path or repository and every failed request are the error; a top-level resource needs no repository.
std::expected<std::string, std::string> github_api_get(const GithubClient& client, std::string_view repo,
                                                       std::string_view path, std::size_t truncate_at);

}  // namespace ferrule::github
