#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "server/github/http_client.hpp"
#include "server/github/stargazer_records.hpp"

namespace ferrule::github {

// One view of a cached screen named by an element id: "cohort:<key>", "[user:]<login>",
// "[user:]<login>/repo:<name>" or that followed by "/readme". Refusals come back as the text; only the README
// view makes requests.
std::string render_drill(const GithubClient& client, const std::vector<ScreenedUser>& users, std::string_view id);

std::string render_segment_cohort(Segment segment, const std::vector<ScreenedUser>& users);
std::string render_user_portfolio(const ScreenedUser& user);
std::string render_repo_profile(std::string_view login, const ScreenedRepo& repo);

// The first lines of a repository's README that carry prose, without images, tags and badges. `path` is
// Each part is encoded on its way into the address. Failures are the message texts.
std::expected<std::string, std::string> fetch_readme_gist(const GithubClient& client, std::string_view owner,
                                                          std::string_view repo);

}  // namespace ferrule::github
