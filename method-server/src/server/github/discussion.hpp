#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "server/github/http_client.hpp"

namespace ferrule::github {

// One discussion read over GraphQL into a record shaped like an issue record: at most 20 labels, 100 comments
// and 100 replies per comment.
std::expected<nlohmann::json, std::string> fetch_discussion(const GithubClient& client, const std::string& repo,
                                                            std::uint64_t number);

}  // namespace ferrule::github
