#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "server/github/http_client.hpp"

namespace ferrule::github {

struct FetchedIssue {
  std::string text;                     // the compacted record, indented JSON
  std::optional<std::string> elements;  // the element store, compact JSON
};

// Everything about one issue or pull request in one compacted record: its fields, comments (the first and last
// five pages), timeline references, and for a pull request its detail, review threads and changed files, read on
// worker threads that have all ended before the record is built on. A number that names neither is read as a
// discussion. The repository is checked by the caller.
std::expected<FetchedIssue, std::string> fetch_github_issue(const GithubClient& client, const std::string& repo,
                                                            std::uint64_t number);

}  // namespace ferrule::github
