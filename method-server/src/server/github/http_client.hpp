#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ferrule::github {

// The variable that raises or lowers the ceiling on one answer's body.
inline constexpr std::string_view kMaxBodyVariable = "FERRULE_GITHUB_MAX_BODY_BYTES";

// A GitHub tool body's text, or the text of the refusal or failure that ended it (answered with the error flag).
using Answer = std::expected<std::string, std::string>;

struct HttpSettings {
  // REST and GraphQL base address, without a trailing "/". The token is sent to this origin (scheme, host and
  // port) and to no other, whatever a caller or a redirect names.
  std::string api_base = "https://api.github.com";
  // The host that serves a public repository's files as {raw_base}/{owner}/{repo}/{revision}/{path}, without a
  // token; the token is never sent there.
  std::string raw_base = "https://raw.githubusercontent.com";
  // The wait before the second attempt; it doubles before each further one.
  std::chrono::milliseconds first_retry_wait{500};
  std::chrono::seconds request_timeout{30};
  // A larger body ends the request as a failure that is not retried.
  std::size_t max_body_bytes = std::size_t{32} << 20;
  std::size_t max_redirects = 5;
  // Deeper JSON is refused before it is parsed, so that no reader or writer recurses that far.
  std::size_t max_json_depth = 256;
};

// The settings with the body ceiling taken from FERRULE_GITHUB_MAX_BODY_BYTES when it holds a positive number.
HttpSettings settings_from_environment(HttpSettings base);

// GITHUB_TOKEN when set (an empty value hides GH_TOKEN), else GH_TOKEN; an empty value is no token. Read anew on
// every call, so a token loaded later is seen.
std::optional<std::string> github_token_from_env();

struct HttpAnswer {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case; a repeated header keeps its last value
  std::string body;
};

// What one request came to: a response below 400, a status failure (400 or more), or a transport failure (no
// response; `final` when retrying cannot help, such as a body over the ceiling).
struct RequestOutcome {
  enum class Kind { response, status_failure, transport_failure } kind = Kind::transport_failure;
  HttpAnswer answer;
  std::string description;  // transport failures only
  bool final = false;
  std::string url;  // the address the request ended at, after redirects
};

// A page list: the elements of every page's top-level array, in order, possibly ending with the marker
// {"_skipped_middle": true} when pages between head and tail were not read.
using PageList = nlohmann::json;

// The one road from the method server to GitHub. One client is shared by the GitHub tools of a server and is
// safe to use from many threads at once: every request has its own transfer, and connections are reused through
// a shared cache guarded by the client's own locks.
class GithubClient {
 public:
  explicit GithubClient(HttpSettings settings);
  ~GithubClient();
  GithubClient(const GithubClient&) = delete;
  GithubClient& operator=(const GithubClient&) = delete;

  const HttpSettings& settings() const { return settings_; }
  // api_base + "/" + path.
  std::string rest_url(std::string_view path) const;

  // One resource. A path that begins with "http" is taken as the whole address; any other is placed under the
  // API base. Failures are the fixed message texts.
  std::expected<nlohmann::json, std::string> get(const std::string& path) const;
  // A list read through the `link` header: at most `max_pages` head pages (0: all) and then the last
  // `tail_pages` pages, with the skipped-middle marker when pages between were not read.
  std::expected<PageList, std::string> get_paginated(const std::string& path, std::uint64_t max_pages,
                                                     std::uint64_t tail_pages) const;
  // One GraphQL query; the answer's `data` value.
  std::expected<nlohmann::json, std::string> graphql(const std::string& query, const nlohmann::json& variables) const;

  // A GET with the REST headers and the retry policy: up to four attempts, retrying transport failures, 429 and
  // 5xx after waits of 500, 1000 and 2000 ms.
  RequestOutcome get_with_retry(const std::string& url) const;
  // One GET without the token and without retries, for files served outside the API (raw files, a README's
  // download address), whatever host the address names.
  RequestOutcome get_without_token(const std::string& url) const;

  // An answer's body as JSON; a failure is `prefix` followed by the reader's message. Deeper nesting than the
  // settings allow is refused before the reader runs.
  std::expected<nlohmann::json, std::string> parse_json(const std::string& body, std::string_view prefix) const;

 private:
  struct Shared;
  RequestOutcome send(const std::string& url, const std::string* post_body, bool with_token = true) const;

  HttpSettings settings_;
  std::unique_ptr<Shared> shared_;
};

// The URL of the first part of a `link` header that names rel="{rel}": the text between its first "<" and ">".
std::optional<std::string> parse_link_header(std::string_view value, std::string_view rel);

// The message of a status-403 failure: the rate-limit text, or the forbidden text with the permissions GitHub
// names in x-accepted-github-permissions.
std::string forbidden_message(const HttpAnswer& answer);

}  // namespace ferrule::github
