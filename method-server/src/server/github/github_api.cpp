#include "server/github/github_api.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "server/github/repo_names.hpp"
#include "server/github/url_component.hpp"
#include "server/support/text_edges.hpp"

namespace ferrule::github {
namespace {

constexpr std::array<std::string_view, 6> kTopLevelPrefixes = {"search/", "users/", "orgs/", "gists/", "rate_limit",
                                                               "repos/"};

// Whether an address may hold the byte as it is: RFC 3986's unreserved and reserved characters and "%".
bool may_stand_in_address(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string percent_encode_unsafe(std::string_view text) { return percent_encode(text, may_stand_in_address); }

}  // namespace

std::string github_api_url(const GithubClient& client, std::string_view repo, std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  const std::string encoded = percent_encode_unsafe(path);
  for (const auto prefix : kTopLevelPrefixes) {
    if (path.starts_with(prefix)) return client.rest_url(encoded);
  }
  return client.rest_url("repos/" + std::string(repo) + "/" + encoded);
}

std::string github_api_get(const GithubClient& client, std::string_view repo, std::string_view path,
                           std::size_t truncate_at) {
  if (auto valid = validate_repo_name(repo); !valid) return valid.error();
  auto value = client.get(github_api_url(client, repo, path));
  if (!value) return value.error();
  std::string text = value->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() <= truncate_at) return text;
  std::string cut(support::cut_at_byte(text, truncate_at));
  cut += "\n\n... (truncated, refine your query)";
  return cut;
}

}  // namespace ferrule::github
