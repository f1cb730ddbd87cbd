#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/github/http_client.hpp"

namespace ferrule::github {

// The address that a `github_api` path names: one leading "/" dropped; top-level resources (search/, users/,
// orgs/, gists/, rate_limit, repos/) under the API base, any other path under /repos/{repo}/. Bytes that cannot
// stand in an address (controls, spaces, quotes, non-ASCII and the like) are percent-encoded, so that agent text
// can neither end the address early nor reach the request line as anything but path and query.
std::string github_api_url(const GithubClient& client, std::string_view repo, std::string_view path);

// The body of the `github_api` tool: the repository checked, the resource read, written as indented JSON and cut
// at `truncate_at` bytes (on a character boundary) with "... (truncated, refine your query)" after the cut.
// Failures come back as the text.
std::string github_api_get(const GithubClient& client, std::string_view repo, std::string_view path,
                           std::size_t truncate_at);

}  // namespace ferrule::github
