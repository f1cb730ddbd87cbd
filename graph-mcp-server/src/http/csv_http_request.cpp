/*
 * Answers one request as a pure function of method, target and the server's record, with files as
 * its only outside input. The method is settled first, then the name is cut out of the target and
 * checked as text, then the resolved path is checked against the resolved directory, and last the
 * file is read. Each step returns its own status, so a later step can rely on the earlier ones
 * having passed.
 */
#include "http/csv_http_request.hpp"

#include <limits>
#include <system_error>

#include "server/sources/regular_file.hpp"
#include "server/support/logging.hpp"
#include "server/support/path_within.hpp"
#include "server/support/quoted.hpp"

namespace tessel::mcp::http {
namespace {

constexpr std::string_view kCsvRequestLogTarget = "tessel_mcp_server::csv_http";

bool is_bad_name(std::string_view name) {
  return name.empty() || name.find_first_of("/\\") != std::string_view::npos || name == "..";
}

}  // namespace

CsvHttpResponse plain_response(unsigned status, const std::string& origin, std::string body) {
  CsvHttpResponse response;
  response.status = status;
  response.headers = {{"Access-Control-Allow-Origin", origin}, {"Access-Control-Allow-Methods", "GET, OPTIONS"}};
  response.body = std::move(body);
  return response;
}

CsvHttpResponse serve_csv_request(std::string_view method, std::string_view target, const CsvHttpServerHandle& handle) {
  const std::string origin = handle.cors_origin.value_or("*");
  if (method == "OPTIONS") return plain_response(204, origin, "");
  if (method != "GET") return plain_response(405, origin, "only GET is supported");
  std::string_view name = target.substr(0, target.find('?'));
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (is_bad_name(name)) return plain_response(400, origin, "invalid path");

  std::error_code error;
  // Both sides of the containment check must be resolved, or a served directory that is itself
  // reached through a link would not match its files. A failure here concerns the directory, hence
  // 500 and not 404.
  const auto dir = std::filesystem::canonical(handle.dir, error);
  if (error) {
    ferrule::log::emit(ferrule::log::Level::warn, kCsvRequestLogTarget, "canonicalize failed",
                       {{"error", error.message()}, {"dir", ferrule::support::display_path(handle.dir)}});
    return plain_response(500, origin, "server misconfigured");
  }
  const auto file = std::filesystem::canonical(dir / std::string(name), error);
  if (error) return plain_response(404, origin, "not found");
  // This must follow `canonical`: the name check sees just the link's name, while the resolved
  // path shows where it leads.
  if (!ferrule::support::is_within(file, dir)) return plain_response(403, origin, "forbidden");
  // Only regular files are read: a FIFO or a device placed in the directory would stall or flood the answer.
  auto bytes = ferrule::sources::read_regular_file(file, std::numeric_limits<std::uint64_t>::max());
  if (!bytes) return plain_response(404, origin, "not found");

  CsvHttpResponse response;
  // The type follows the requested name, not the resolved file, so a link "a.csv" to "data.bin" is
  // sent as CSV.
  response.headers = {{"Content-Type", name.ends_with(".csv") ? "text/csv; charset=utf-8" : "application/octet-stream"},
                      {"Access-Control-Allow-Origin", origin},
                      {"Cache-Control", "no-store"}};
  response.body = std::move(*bytes);
  return response;
}

}  // namespace tessel::mcp::http
