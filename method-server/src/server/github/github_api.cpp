/*
 * Turns a path written by an agent into one GitHub API address, reads it and hands back the JSON
 * as text of bounded length. github_api_get runs the steps in a fixed order: path check,
 * repository check for paths that are not top-level, address, request, cut. The first step that
 * fails ends the call with its error text, so a refused path or repository never causes a request.
 */
#include "server/github/github_api.hpp"

#include <algorithm>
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

// "." and ".." as the server would read them: plain or with their dots percent-encoded ("%2e", "%2E").
bool is_dot_segment(std::string_view segment) {
  // Counts dots, each written in either form: ".%2E" gives 2 and is refused, "..." gives 3 and
  // passes. An empty segment gives 0, so "a//b" passes too.
  std::size_t dots = 0;
  for (std::size_t at = 0; at < segment.size(); ++dots) {
    if (segment[at] == '.') {
      at += 1;
    } else if (segment.substr(at, 3) == "%2e" || segment.substr(at, 3) == "%2E") {
      at += 3;
    } else {
      return false;
    }
  }
  return dots == 1 || dots == 2;
}

}  // namespace

bool names_top_level_resource(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  for (const auto prefix : kTopLevelPrefixes) {
    if (path.starts_with(prefix)) return true;
  }
  return false;
}

std::expected<void, std::string> check_api_path(std::string_view path) {
  // Only the part before the query or fragment is split, so "search/code?q=../x" is accepted.
  // Without "?" or "#" the search yields npos and min takes the whole path.
  std::string_view rest = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  while (true) {
    const auto slash = rest.find('/');
    if (is_dot_segment(rest.substr(0, slash))) {
      return std::unexpected("Invalid path '" + std::string(path) +
                             "': a '.' or '..' segment would leave the resource it names; write the path in full.");
    }
    if (slash == std::string_view::npos) return {};
    rest.remove_prefix(slash + 1);
  }
}

std::string github_api_url(const GithubClient& client, std::string_view repo, std::string_view path) {
  const bool top_level = names_top_level_resource(path);
  if (path.starts_with('/')) path.remove_prefix(1);
  // "%" counts as allowed, so an escape the caller already wrote, such as "%20", is not encoded a
  // second time.
  const std::string encoded = percent_encode_unsafe(path);
  if (top_level) return client.rest_url(encoded);
  return client.rest_url("repos/" + std::string(repo) + "/" + encoded);
}

std::expected<std::string, std::string> github_api_get(const GithubClient& client, std::string_view repo,
                                                       std::string_view path, std::size_t truncate_at) {
  if (auto checked = check_api_path(path); !checked) return std::unexpected(checked.error());
  if (!names_top_level_resource(path)) {
    if (auto valid = validate_repo_name(repo); !valid) return std::unexpected(valid.error());
  }
  auto value = client.get(github_api_url(client, repo, path));
  if (!value) return std::unexpected(value.error());
  std::string text = value->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() <= truncate_at) return text;
  // The note is added after the cut, so a shortened result is longer than truncate_at by the
  // length of the note.
  std::string cut(support::cut_at_byte(text, truncate_at));
  cut += "\n\n... (truncated, refine your query)";
  return cut;
}

}  // namespace ferrule::github
