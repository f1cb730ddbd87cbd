#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

#include "server/core/method_server.hpp"
#include "server/stdio/raw_route_call.hpp"

namespace ferrule::stdio {

struct StdioLimits {
  std::size_t max_line_bytes = std::size_t{4} << 20;       // --max-line-bytes
  // --max-response-bytes. Below the 10 MiB line the common MCP clients read: a longer line ends the client's
  // session, while a refused answer only fails the one call.
  std::size_t max_response_bytes = std::size_t{8} << 20;
  std::size_t max_nesting = 128;                           // arrays and objects inside one message
  std::size_t max_in_flight = 256;                         // --max-in-flight: requests queued or running
  std::size_t workers = 4;                                 // tool calls and notifications handled at once
  // More workers are started, up to this many, whenever a tool call finds every worker busy (at most `workers`:
  // a fixed pool, where a call waits for a worker to come free).
  std::size_t max_workers = 0;
  // The stack of every worker thread; 0 takes the platform's default for new threads, which follows the
  // process's stack limit and so differs from machine to machine.
  std::size_t worker_stack_bytes = 0;
  // How long the requests still running when the input ends may take to be answered; past it they are
  // cancelled and abandoned.
  std::chrono::milliseconds drain_limit = std::chrono::seconds(5);
};

// Messages read but not yet started hold at most this many lines of the longest length the transport reads
// (--max-line-bytes), each line counted with kQueuedMessageCharge bytes on top for its bookkeeping, so that a
// flood of tiny messages is bounded as well as one of long ones.
inline constexpr std::size_t kQueuedLines = 16;
inline constexpr std::size_t kQueuedMessageCharge = 1024;

// Serves one client speaking newline-delimited JSON-RPC on `in_fd` and `out_fd` until its input ends, then
// waits for the requests in flight (at most `drain_limit`) and returns.
//
// Tool calls and the client's notifications run on a small pool of workers; every other request (ping, the
// listings, prompts, resources, logging, completion) runs on a lane of its own, so it is answered while every
// worker is busy. None of the control requests waits on the client, so nothing on that lane can be held up by
// a client that does not answer. A request the client cancels is told so through its stop token and gets no
// answer. A notification of a method the server does not handle is dropped as it is read. A `tools/call` of a
// tool in `raw_routes` carries its line to the handler, and is rebuilt rather than refused when only an
// unreadable number spoils it. Fails, answering nothing, when the system starts no thread for a lane: the
// text says that building the asynchronous runtime failed, and why.
std::expected<void, std::string> serve_stdio(core::MethodServer& server, int in_fd, int out_fd,
                                             const StdioLimits& limits, const RawQueryRoutes& raw_routes = {});

}  // namespace ferrule::stdio
