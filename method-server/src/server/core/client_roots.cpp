/*
 * Turns a client's roots notifications into a workspace root. handle_notification decides whether
 * the workspace, the channel and the session's peer record allow it, then calls
 * refresh_client_roots, which sends roots/list and walks the answer in order until the workspace
 * adopts an entry. file_uri_to_path does the purely textual part, from URI to absolute path, and
 * the file system is consulted only afterwards. Failures end in a log line and leave the function
 * early, so nothing is reported back to the caller.
 */
#include "server/core/client_roots.hpp"

#include <filesystem>

#include "server/core/method_server.hpp"
#include "server/protocol/versions.hpp"
#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"

namespace ferrule::core {
namespace {

constexpr std::string_view kTarget = "ferrule::server::roots";
// The timeout warning in refresh_client_roots spells this figure out by hand as "5s", so the two
// must change together.
constexpr std::chrono::seconds kRootsTimeout{5};

// Folds only A to Z, independently of the locale; bytes outside that range must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void warn(const std::string& message) { log::emit(log::Level::warn, kTarget, message); }

// Null when the record is absent or any level on the way is missing or not an object. The value of
// `roots` itself is not checked, so callers that look inside it must test its type.
const nlohmann::json* roots_capability(const protocol::PeerRecord& record) {
  if (!record || !record->is_object()) return nullptr;
  const auto capabilities = record->find("capabilities");
  if (capabilities == record->end() || !capabilities->is_object()) return nullptr;
  const auto roots = capabilities->find("roots");
  return roots == capabilities->end() ? nullptr : &*roots;
}

}  // namespace

std::expected<std::string, std::string> file_uri_to_path(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  const std::string_view scheme = uri.substr(0, colon);
  if (!equals_ignoring_ascii_case(scheme, "file")) {
    return std::unexpected("only file:// roots are supported (got " + support::quoted(scheme) + ")");
  }
  std::string_view rest = uri.substr(colon + 1);
  // Fragment and query are cut before decoding, so an escaped `%23` or `%3F` still ends up in the
  // path as a literal character.
  rest = rest.substr(0, rest.find('#'));
  rest = rest.substr(0, rest.find('?'));
  if (rest.empty()) return std::unexpected(std::string("no path component"));
  std::string_view path = rest;
  if (rest.starts_with("//")) {
    const std::string_view after = rest.substr(2);
    const std::size_t slash = after.find('/');
    const std::string_view host = after.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : after.substr(slash);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) {
      return std::unexpected("host " + support::quoted(host) +
                             " is not this machine; only file:// URIs with an empty host or `localhost` name a local path");
    }
    if (path.empty()) return std::unexpected(std::string("no path component"));
  }
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    if (i + 2 >= path.size()) {  // a "%" needs two more bytes
      return std::unexpected("truncated percent-escape in " + support::quoted(path));
    }
    const std::string_view digits = path.substr(i + 1, 2);
    // The digits go unquoted into the message below, so a pair that is not valid UTF-8, such as a
    // cut multi-byte character, is turned away before that message is built.
    if (!support::is_valid_utf8(digits)) return std::unexpected("invalid percent-escape in " + support::quoted(path));
    const int high = hex_value(digits[0]), low = hex_value(digits[1]);
    if (high < 0 || low < 0) {
      return std::unexpected("invalid percent-escape `%" + std::string(digits) + "` in " + support::quoted(path));
    }
    // For `%2F`, high is 2 and low is 15, giving 47, the byte for `/`. The loop's own increment
    // steps over the third character of the escape.
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Checked on the finished string because one character may be spread over several escapes, as in
  // `%C3%A9`.
  if (!support::is_valid_utf8(decoded)) {
    return std::unexpected("percent-decoded " + support::quoted(path) + " is not valid UTF-8");
  }
  if (!decoded.starts_with('/')) return std::unexpected("path " + decoded + " is not absolute");
  return decoded;
}

bool client_advertises_roots(const protocol::PeerRecord& record) { return roots_capability(record) != nullptr; }

// Stricter than client_advertises_roots: `listChanged` must be present and be the boolean true.
bool client_advertises_roots_list_changed(const protocol::PeerRecord& record) {
  const nlohmann::json* roots = roots_capability(record);
  if (roots == nullptr || !roots->is_object()) return false;
  const auto changed = roots->find("listChanged");
  return changed != roots->end() && changed->is_boolean() && changed->get<bool>();
}

void refresh_client_roots(workspace::Workspace& workspace, protocol::ClientChannel& channel, std::string_view trigger) {
  const std::string why(trigger);
  auto answer = channel.request("roots/list", nlohmann::json::object(), kRootsTimeout);
  if (!answer) {
    // The channel's error text is compared literally here; any other text is logged as a plain
    // failure.
    if (answer.error() == "timeout") {
      warn("roots/list (" + why + ") timed out after 5s; continuing without a client-advertised root");
    } else {
      warn("roots/list (" + why + ") failed: " + answer.error() + "; continuing without a client-advertised root");
    }
    return;
  }
  // On an answer that is not an object, find gives end(), so that case takes this exit too.
  const auto roots = answer->find("roots");
  if (roots == answer->end() || !roots->is_array()) {
    warn("roots/list (" + why + ") failed: the answer holds no roots list; continuing without a client-advertised root");
    return;
  }
  if (roots->empty()) {
    warn("client advertised roots but returned none (" + why + ")");
    return;
  }
  for (const auto& root : *roots) {
    // The type is tested first because get<std::string>() throws on a value that is not a string.
    const std::string uri = root.is_object() && root.contains("uri") && root["uri"].is_string() ? root["uri"].get<std::string>() : "";
    auto path = file_uri_to_path(uri);
    if (!path) {
      warn("skipping client root " + support::quoted(uri) + ": " + path.error());
      continue;
    }
    std::error_code ec;
    // Resolves symbolic links and `..`, and fails when the path does not exist, so the workspace
    // is offered only a resolved path.
    const std::filesystem::path canonical = std::filesystem::canonical(*path, ec);
    if (ec) {
      warn("skipping client root " + support::quoted(uri) + ": cannot resolve " + *path + ": " + ec.message());
      continue;
    }
    if (!std::filesystem::is_directory(canonical, ec)) {
      warn("skipping client root " + support::quoted(uri) + ": " + support::display_path(canonical) + " is not a directory");
      continue;
    }
    // The workspace has the last word; a refusal moves on to the next root instead of ending the
    // search.
    auto adopted = workspace.adopt_client_root(canonical);
    if (!adopted) {
      warn("rejected client root " + support::display_path(canonical) + ": " + adopted.error());
      continue;
    }
    // Keeps the log entry to one line: the text up to the first newline, less the carriage return
    // of a CRLF ending.
    std::string summary = adopted->substr(0, adopted->find('\n'));
    if (!summary.empty() && summary.back() == '\r') summary.pop_back();
    log::emit(log::Level::info, kTarget,
              "adopted client root " + support::display_path(canonical) + " (" + why + "): " + summary);
    return;
  }
  warn("no client-advertised root could be adopted (" + why + "); the workspace is unchanged");
}

namespace {
constexpr std::string_view kInitializedNotification = "notifications/initialized";
constexpr std::string_view kRootsChangedNotification = "notifications/roots/list_changed";
}  // namespace

bool handles_notification(std::string_view method) {
  return method == kInitializedNotification || method == kRootsChangedNotification;
}

void MethodServer::handle_notification(const std::string& method, const nlohmann::json&,
                                       protocol::RequestContext& context) {
  const bool initialized = method == kInitializedNotification;
  const bool roots_changed = method == kRootsChangedNotification;
  // Logged ahead of the checks below, so it appears even when no roots are asked for.
  if (initialized) log::emit(log::Level::info, "ferrule::server::server", "client initialized");
  if (!initialized && !roots_changed) return;
  workspace::Workspace* workspace = config_.workspace.get();
  if (workspace == nullptr || !workspace->adopt_client_roots() || context.channel == nullptr) return;
  const workspace::RootOrigin origin = workspace->root_origin();
  // The first notification may only fill a root that is still unset. A later change may replace
  // whatever root is there, except one whose origin is by_operator.
  if (initialized ? origin != workspace::RootOrigin::unset : origin == workspace::RootOrigin::by_operator) return;
  const protocol::PeerRecord record = context.session != nullptr ? context.session->peer_record() : nullptr;
  if (!record) return;
  // A session whose record names the latest protocol version is never sent roots/list from here; a
  // missing or non-string version does not stop the request.
  if (const auto version = record->find("protocolVersion");
      version != record->end() && version->is_string() && *version == protocol::kLatestVersion) {
    return;
  }
  if (initialized) {
    if (!client_advertises_roots(record)) return;
    refresh_client_roots(*workspace, *context.channel, "initialized");
  } else {
    if (!client_advertises_roots_list_changed(record)) {
      warn("ignoring roots/list_changed from a client that did not advertise roots.listChanged");
      return;
    }
    refresh_client_roots(*workspace, *context.channel, "roots/list_changed");
  }
}

}  // namespace ferrule::core
