/*
 * Sends HTTP requests to the GitHub API through libcurl and turns the answers into JSON or an
 * error text. send makes one request and follows its redirects; get_with_retry repeats it after
 * passing failures, and get and get_paginated read through that, while graphql and
 * get_without_token call send once. Results travel as a RequestOutcome whose kind tells apart a
 * response, an error status and a failed transfer. The transfers of one client use a common
 * libcurl share handle, set up in the constructor. The token is read from the environment for each
 * request.
 */
#include "server/github/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/support/json_depth.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_edges.hpp"

namespace ferrule::github {
namespace {

// libcurl's own one-time set-up; it must run before the first handle exists and is never undone.
void ensure_curl_initialised() {
  static std::once_flag once;
  // Clients may be built on several threads at once: one thread runs the set-up and the others
  // wait here until it has finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  // A value that is not valid UTF-8 counts as unset, so such a GITHUB_TOKEN makes
  // github_token_from_env go on to GH_TOKEN.
  if (value == nullptr || !support::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  // std::tolower is undefined for negative values other than EOF, and char may be signed, hence
  // the cast to unsigned char first.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// "scheme://host:port" of an address, with the scheme's default port filled in; none when it does not parse.
std::optional<std::string> origin_of(const std::string& url) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  std::optional<std::string> origin;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    // CURLU_DEFAULT_PORT makes an https address without a port yield 443, so it compares equal to
    // the same host written with ":443". Scheme and host are lower-cased for the same reason.
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = lower_ascii(scheme) + "://" + lower_ascii(host) + ":" + port;
    }
    // libcurl allocates these strings for the caller. They are freed also when a later part
    // failed; one that was never filled is still null, which curl_free accepts.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(handle);
  return origin;
}

// What the two callbacks below collect during one request. send makes a new one for each hop, so
// the body of a redirect neither counts against the limit of the next answer nor mixes with it.
struct Transfer {
  std::string body;
  std::map<std::string, std::string> headers;
  std::size_t limit = 0;
  bool over_limit = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Tested before the append, so the body never grows past the limit: with a limit of 10, 8 bytes
  // held and 3 arriving, 11 > 10 drops the 3 and stops. The flag lets send tell this from other
  // write errors.
  if (transfer.body.size() + bytes > transfer.limit) {
    transfer.over_limit = true;
    return 0;  // ends the transfer with a write error
  }
  transfer.body.append(data, bytes);
  return bytes;
}

std::size_t write_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer.headers.clear();  // a new response (after an interim one) starts its own header set
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos && transfer.headers.size() < 512) {
    // Header names ignore case, so they are stored in lower case; lookups such as "link" depend on
    // it. A repeated header overwrites the earlier value, and once 512 names are held further
    // lines are ignored without an error.
    transfer.headers[lower_ascii(support::trim_space(line.substr(0, colon)))] =
        std::string(support::trim_space(line.substr(colon + 1)));
  }
  return size * count;
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

bool retryable(const RequestOutcome& outcome) {
  // An outcome marked final, such as a body over the limit or a malformed address, would fail the
  // same way again. Among statuses only 429 and 5xx are retried; a 403 is not, even when it
  // reports a rate limit.
  if (outcome.kind == RequestOutcome::Kind::transport_failure) return !outcome.final;
  const long status = outcome.answer.status;
  return status == 429 || (status >= 500 && status <= 599);
}

std::string body_text(const HttpAnswer& answer) { return support::lossy_text(answer.body); }

std::string status_description(const RequestOutcome& outcome) {
  if (outcome.kind == RequestOutcome::Kind::transport_failure) return outcome.description;
  return outcome.url + ": status code " + std::to_string(outcome.answer.status);
}

// The number N of the last page: the first `page` parameter of the query of the `last` link that is an unsigned
// decimal number.
std::optional<std::uint64_t> last_page_number(const std::string& link) {
  const auto last = parse_link_header(link, "last");
  if (!last) return std::nullopt;
  const auto question = last->find('?');
  if (question == std::string::npos) return std::nullopt;
  std::string_view query = std::string_view(*last).substr(question + 1);
  // A second "?" ends the query, so whatever follows it is not searched for a page number.
  if (const auto further = query.find('?'); further != std::string_view::npos) query = query.substr(0, further);
  while (true) {
    const auto amp = query.find('&');
    const std::string_view parameter = query.substr(0, amp);
    const auto equals = parameter.find('=');
    // The whole name must match: in "per_page=100&page=7" the first parameter is passed over and
    // the result is 7.
    if (equals != std::string_view::npos && parameter.substr(0, equals) == "page") {
      std::string_view value = parameter.substr(equals + 1);
      if (value.starts_with('+')) value.remove_prefix(1);
      std::uint64_t number = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      // The number must fill the whole value. Text such as "7x", an empty value or an overflowing
      // number does not end the search; the next parameter is tried.
      if (!value.empty() && error == std::errc{} && end == value.data() + value.size()) return number;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

HttpSettings settings_from_environment(HttpSettings base) {
  if (const auto value = environment_text(std::string(kMaxBodyVariable).c_str())) {
    std::size_t bytes = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), bytes);
    // Zero, trailing text ("10MB") and numbers too large for size_t are ignored, and the limit
    // given in base stays in force.
    if (error == std::errc{} && end == value->data() + value->size() && bytes > 0) base.max_body_bytes = bytes;
  }
  return base;
}

std::optional<std::string> github_token_from_env() {
  auto candidate = environment_text("GITHUB_TOKEN");
  // Only a missing or unreadable GITHUB_TOKEN leads to GH_TOKEN. One that is set but empty hides
  // GH_TOKEN, and the client then works without a token.
  if (!candidate) candidate = environment_text("GH_TOKEN");
  if (!candidate || candidate->empty()) return std::nullopt;
  return candidate;
}

// The connection and name caches that the client's transfers share, each guarded by its own lock.
struct GithubClient::Shared {
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by libcurl's own enumeration. The requested
  // access is ignored, so readers exclude one another as well.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::optional<std::string> api_origin;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

GithubClient::GithubClient(HttpSettings settings) : settings_(std::move(settings)), shared_(std::make_unique<Shared>()) {
  ensure_curl_initialised();
  while (settings_.api_base.ends_with('/')) settings_.api_base.pop_back();
  // Computed once, after the trailing slashes are gone. send compares the origin of every hop with
  // it before adding the token.
  shared_->api_origin = origin_of(settings_.api_base);
  shared_->share = curl_share_init();
  if (shared_->share != nullptr) {
    curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    // The callbacks get the address of Shared itself, which lives on the heap and keeps its place
    // for as long as the client owns it.
    curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
}

GithubClient::~GithubClient() {
  // The share handle calls the lock functions while it is cleaned up, so it has to go while Shared
  // and its mutexes still exist; they are destroyed after this body.
  if (shared_->share != nullptr) curl_share_cleanup(shared_->share);
}

// The constructor removed trailing slashes from the base, so exactly one is added here. Callers
// pass the path without a leading "/"; github_api_url strips it for that reason.
std::string GithubClient::rest_url(std::string_view path) const { return settings_.api_base + "/" + std::string(path); }

RequestOutcome GithubClient::send(const std::string& url, const std::string* post_body, bool with_token) const {
  RequestOutcome outcome;
  std::string current = url;
  for (std::size_t hop = 0;; ++hop) {
    // Each hop starts from an empty outcome whose url is the address now requested, so error texts
    // name the hop that failed and not the first address.
    outcome = RequestOutcome{};
    outcome.url = current;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
      outcome.description = current + ": the HTTP client could not start a transfer";
      return outcome;
    }
    Transfer transfer;
    transfer.limit = settings_.max_body_bytes;
    curl_slist* raw_headers = nullptr;
    raw_headers = curl_slist_append(raw_headers, post_body ? "Content-Type: application/json"
                                                           : "Accept: application/vnd.github+json");
    // The token goes only to the configured API origin: an absolute address a caller passes, or a redirect to
    // another host, scheme or port, is sent without it.
    const auto origin = origin_of(current);
    const auto token = with_token ? github_token_from_env() : std::nullopt;
    // The check that origin has a value matters: two empty optionals compare equal, so an address
    // that does not parse would otherwise match a base that does not parse either.
    if (token && origin && origin == shared_->api_origin) {
      raw_headers = curl_slist_append(raw_headers, ("Authorization: Bearer " + *token).c_str());
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw_headers, &curl_slist_free_all);
    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, current.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by this loop and not by libcurl, so that the token is decided anew
    // for each address.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The timeout is set on a new handle for every hop, so a chain of redirects can take several
    // times as long as one request.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.request_timeout.count() * 1000));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "ferrule");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Stops early when the server announces a length above the limit. A body of unannounced length
    // is caught by write_body while it arrives.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &write_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text.data());
    if (shared_->share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    if (post_body != nullptr) {
      // libcurl keeps only the pointer, so the caller's string must stay unchanged until the
      // transfer ends. The explicit size on the next line makes libcurl send that many bytes
      // without looking for a terminating null.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    }
    const CURLcode code = curl_easy_perform(h);
    // Checked before the general error branch: there the stop by write_body would read as a mere
    // write error, and without final it would be retried.
    if (transfer.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
      outcome.final = true;
      outcome.description = current + ": the response body exceeds " + std::to_string(settings_.max_body_bytes) +
                            " bytes (set " + std::string(kMaxBodyVariable) + " to allow more)";
      return outcome;
    }
    if (code != CURLE_OK) {
      const std::string detail = error_text[0] != '\0' ? std::string(error_text.data()) : curl_easy_strerror(code);
      outcome.description = current + ": " + support::lossy_text(detail);
      // An address the client refuses to reach (another scheme, a malformed one) stays refused on a retry.
      outcome.final = code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT;
      return outcome;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    // A redirect is followed only for a GET. A POST that gets one, or a redirect without a target,
    // falls through and is returned as a response, since its status is below 400.
    if (post_body == nullptr && is_redirect(status) && location != nullptr) {
      // With max_redirects at 2, hops 0 and 1 may lead on, and a redirect answered on hop 2 is the
      // error: three requests at most.
      if (hop >= settings_.max_redirects) {
        outcome.final = true;
        outcome.description = current + ": more than " + std::to_string(settings_.max_redirects) + " redirects";
        return outcome;
      }
      // The text belongs to the handle, which is destroyed when this iteration ends, so it is
      // copied into current first.
      current = location;
      continue;
    }
    outcome.kind = status >= 400 ? RequestOutcome::Kind::status_failure : RequestOutcome::Kind::response;
    outcome.answer.status = status;
    outcome.answer.headers = std::move(transfer.headers);
    outcome.answer.body = std::move(transfer.body);
    return outcome;
  }
}

RequestOutcome GithubClient::get_with_retry(const std::string& url) const {
  auto wait = settings_.first_retry_wait;
  for (int attempt = 1;; ++attempt) {
    RequestOutcome outcome = send(url, nullptr);
    // The fourth attempt returns whatever it got, so the caller sees the last failure. With a
    // first wait of 1 s the pauses are 1, 2 and 4 s; doubling stops at 30 s.
    if (outcome.kind == RequestOutcome::Kind::response || !retryable(outcome) || attempt == 4) return outcome;
    std::this_thread::sleep_for(wait);
    wait = std::min(wait * 2, std::chrono::milliseconds(30000));
  }
}

RequestOutcome GithubClient::get_without_token(const std::string& url) const { return send(url, nullptr, false); }

std::expected<nlohmann::json, std::string> GithubClient::parse_json(const std::string& body,
                                                                   std::string_view prefix) const {
  // Depth is measured on the raw text, before a tree exists, because later steps such as dump walk
  // the tree recursively and a very deep one could exhaust the stack.
  if (support::json_nesting_depth(body) > settings_.max_json_depth) {
    return std::unexpected(std::string(prefix) + "the document nests deeper than " +
                           std::to_string(settings_.max_json_depth) + " levels");
  }
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(prefix) + error.what());
  }
}

std::string forbidden_message(const HttpAnswer& answer) {
  const std::string body = body_text(answer);
  // GitHub answers 403 both for a used-up rate limit and for missing rights, so the body decides,
  // in any letter case. Only the second kind goes on to the permissions header.
  if (lower_ascii(body).find("rate limit") != std::string::npos) {
    return "GitHub API rate limit exceeded. Set GITHUB_TOKEN or GH_TOKEN env var for higher limits.";
  }
  std::string permissions;
  if (const auto it = answer.headers.find("x-accepted-github-permissions"); it != answer.headers.end()) {
    permissions = support::lossy_text(support::trim_space(it->second));
  }
  if (permissions.empty()) return "GitHub API forbidden: " + body;
  return "GitHub API forbidden: " + body + " (GitHub reports this endpoint requires x-accepted-github-permissions: " +
         permissions +
         " \xE2\x80\x94 a fine-grained PAT must grant exactly those permissions, a classic token the matching scope)";
}

std::expected<nlohmann::json, std::string> GithubClient::get(const std::string& path) const {
  // A path that begins with "http" is taken as a complete address, which is how the result of
  // github_api_url passes through unchanged. send still withholds the token when the origin
  // differs.
  const std::string url = path.starts_with("http") ? path : rest_url(path);
  const RequestOutcome outcome = get_with_retry(url);
  switch (outcome.kind) {
    case RequestOutcome::Kind::response: return parse_json(outcome.answer.body, "JSON parse error: ");
    case RequestOutcome::Kind::transport_failure: return std::unexpected("GitHub API error: " + outcome.description);
    case RequestOutcome::Kind::status_failure: break;
  }
  if (outcome.answer.status == 403) return std::unexpected(forbidden_message(outcome.answer));
  if (outcome.answer.status == 404) return std::unexpected("Not found: " + support::lossy_text(path));
  return std::unexpected("GitHub API error (" + std::to_string(outcome.answer.status) + "): " + body_text(outcome.answer));
}

std::expected<PageList, std::string> GithubClient::get_paginated(const std::string& path, std::uint64_t max_pages,
                                                                 std::uint64_t tail_pages) const {
  PageList pages = nlohmann::json::array();
  const auto append = [&pages](nlohmann::json& value) {
    if (!value.is_array()) return;
    // Elements are moved out of the page, which is not used afterwards. A page that is not an
    // array adds nothing and is no error.
    for (auto& element : value) pages.push_back(std::move(element));
  };
  std::string url = rest_url(path);
  std::optional<std::uint64_t> last_page;
  for (std::uint64_t index = 0;; ++index) {
    const RequestOutcome outcome = get_with_retry(url);
    if (outcome.kind != RequestOutcome::Kind::response) {
      if (outcome.kind == RequestOutcome::Kind::status_failure && outcome.answer.status == 403) {
        return std::unexpected(forbidden_message(outcome.answer));
      }
      // A failure among the leading pages discards everything gathered so far, unlike the tail
      // below, where a page that fails is left out.
      return std::unexpected("GitHub API error: " + status_description(outcome));
    }
    std::optional<std::string> link;
    if (const auto it = outcome.answer.headers.find("link"); it != outcome.answer.headers.end()) link = it->second;
    auto page = parse_json(outcome.answer.body, "JSON parse error: ");
    if (!page) return std::unexpected(page.error());
    append(*page);
    if (index == 0) {
      if (!link) break;
      // The last page is taken from the first answer only. Without a Link header there the list is
      // complete, and last_page stays empty, which also turns off the tail.
      last_page = last_page_number(*link);
    }
    // A max_pages of 0 means no bound: the loop then ends only when no next link is given or a
    // page fails.
    if (max_pages != 0 && index + 1 >= max_pages) break;
    if (!link) break;
    const auto next = parse_link_header(*link, "next");
    if (!next) break;
    url = *next;
  }
  if (tail_pages != 0 && last_page) {
    const std::uint64_t n = *last_page;
    const std::uint64_t first_tail = tail_pages >= n ? 0 : n - tail_pages;
    // Starting no earlier than max_pages keeps the tail from repeating leading pages. With
    // max_pages 2, tail_pages 3 and 10 pages, start is 7: pages 8 to 10 are read and the marker is
    // appended after them. With max_pages 5 and 6 pages, only page 6 is added and there is no
    // marker.
    const std::uint64_t start = std::max(max_pages, first_tail);
    if (start < n) {
      const std::string base = rest_url(path);
      const char* separator = base.find('?') != std::string::npos ? "&" : "?";
      for (std::uint64_t p = start + 1; p <= n; ++p) {
        const RequestOutcome outcome = get_with_retry(base + separator + "page=" + std::to_string(p));
        if (outcome.kind != RequestOutcome::Kind::response) continue;
        auto page = parse_json(outcome.answer.body, "");
        if (page) append(*page);
      }
      if (first_tail > max_pages) pages.push_back(nlohmann::json{{"_skipped_middle", true}});
    }
  }
  return pages;
}

std::expected<nlohmann::json, std::string> GithubClient::graphql(const std::string& query,
                                                                 const nlohmann::json& variables) const {
  if (!github_token_from_env()) {
    return std::unexpected(std::string(
        "GitHub token required for Discussions (GraphQL API). Set GITHUB_TOKEN or GH_TOKEN."));
  }
  // The replace handler turns invalid UTF-8 in the query or variables into replacement characters;
  // the default handler would throw out of this method.
  const std::string body =
      nlohmann::json{{"query", query}, {"variables", variables}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Sent once, without the retries that get has. body must outlive the call, because send hands
  // libcurl a pointer into it.
  const RequestOutcome outcome = send(settings_.api_base + "/graphql", &body);
  if (outcome.kind == RequestOutcome::Kind::transport_failure) {
    return std::unexpected("GitHub GraphQL error: " + outcome.description);
  }
  if (outcome.kind == RequestOutcome::Kind::status_failure) {
    if (outcome.answer.status == 401) {
      return std::unexpected(std::string("GitHub token is invalid or expired. Check GITHUB_TOKEN / GH_TOKEN."));
    }
    return std::unexpected("GitHub GraphQL error (" + std::to_string(outcome.answer.status) + "): " +
                           body_text(outcome.answer));
  }
  auto document = parse_json(outcome.answer.body, "GraphQL JSON parse error: ");
  if (!document) return std::unexpected(document.error());
  if (document->is_object()) {
    // GraphQL reports failures inside a successful HTTP answer, so errors are examined before
    // data. A non-empty list wins even when partial data came along; only its first message is
    // passed on.
    if (const auto errors = document->find("errors");
        errors != document->end() && errors->is_array() && !errors->empty()) {
      const auto& first = errors->front();
      std::string message = "Unknown GraphQL error";
      if (first.is_object() && first.contains("message") && first["message"].is_string()) {
        message = first["message"].get<std::string>();
      }
      return std::unexpected("GitHub GraphQL error: " + message);
    }
    if (const auto data = document->find("data"); data != document->end()) return *data;
  }
  return std::unexpected(std::string("GitHub GraphQL: no 'data' in response"));
}

std::optional<std::string> parse_link_header(std::string_view value, std::string_view rel) {
  // The quotes belong to the needle, so the relation must match in full. For `<A>; rel="next",
  // <B>; rel="last"` and "last", the first part is passed over and B is returned.
  const std::string needle = "rel=\"" + std::string(rel) + "\"";
  while (true) {
    const auto comma = value.find(',');
    const std::string_view part = value.substr(0, comma);
    if (part.find(needle) != std::string_view::npos) {
      const auto open = part.find('<');
      const auto close = part.find('>');
      // A matching part without a well-formed <...> ends the search with no result; later parts
      // are not tried.
      if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
      return std::string(part.substr(open + 1, close - open - 1));
    }
    if (comma == std::string_view::npos) return std::nullopt;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace ferrule::github
