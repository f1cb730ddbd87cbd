#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One request to the CSV export server and its answer, free of any HTTP library so that every rule can be
// tested without a socket.
namespace tessel::mcp::http {

// The running server's record, shared read-only by the accept loop and every connection.
struct CsvHttpServerHandle {
  std::filesystem::path dir;  // as configured, not canonicalised: it is resolved again for every request
  std::optional<std::string> cors_origin;
  std::uint16_t port = 0;  // the port the listener is bound to
};

struct CsvHttpResponse {
  unsigned status = 200;
  // In the order they are sent; the HTTP library adds only its framing headers.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// `status` and `body` with the two CORS headers (allowed origin, allowed methods) and no other.
CsvHttpResponse plain_response(unsigned status, const std::string& origin, std::string body);

// GET of a file name directly inside the served directory, and the OPTIONS preflight. The name is the request
// target's path without its leading slashes and without percent-decoding; a name holding a slash or a backslash,
// or "..", is refused, and so is a symbolic link that leads out of the directory.
CsvHttpResponse serve_csv_request(std::string_view method, std::string_view target, const CsvHttpServerHandle& handle);

}  // namespace tessel::mcp::http
