#pragma once

#include <cstddef>

#include "server/core/method_server.hpp"
#include "server/stdio/raw_route_call.hpp"

namespace ferrule::stdio {

struct StdioLimits {
  std::size_t max_line_bytes = std::size_t{4} << 20;       // --max-line-bytes
  std::size_t max_response_bytes = std::size_t{64} << 20;  // --max-response-bytes
  std::size_t max_nesting = 128;                           // arrays and objects inside one message
  std::size_t max_in_flight = 256;                         // --max-in-flight: requests queued or running
  std::size_t workers = 4;                                 // requests handled at once
};

// Serves one client speaking newline-delimited JSON-RPC on `in_fd` and `out_fd` until its input ends, then
// waits for the requests in flight and returns. Requests run on a small pool of workers; a request the client
// cancels is told so through its stop token and gets no answer. A `tools/call` of a tool in `raw_routes` carries
// its line to the handler, and is rebuilt rather than refused when only an unreadable number spoils it.
void serve_stdio(core::MethodServer& server, int in_fd, int out_fd, const StdioLimits& limits,
                 const RawQueryRoutes& raw_routes = {});

}  // namespace ferrule::stdio
