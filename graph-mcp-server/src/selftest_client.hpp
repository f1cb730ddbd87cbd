#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/text_cut.hpp"

// The self-test's MCP client: a second copy of the server as a child process, spoken to one JSON line at a
// time over its standard input and output. Two plain reader threads keep the child's pipes drained so that it
// never blocks on a full pipe while the driver waits for one answer.
namespace tessel::mcp {

// An error with its fixed context and the cause it wraps; shown as a chain, outermost first.
struct ChainedError {
  std::string message;
  std::optional<std::string> cause;
  std::string text() const { return cause ? message + ": " + *cause : message; }
};

// What the output reader hands the driver: parsed messages in order, and whether the reader has stopped.
// Unbounded on purpose: the reader must never wait for the driver.
class MessageChannel {
 public:
  void send(nlohmann::json message);
  void close();
  enum class Wait { message, timed_out, disconnected };
  // Waits until a message is there (moved into `out`), the deadline passes, or the channel is closed and empty.
  Wait receive(nlohmann::json& out, std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<nlohmann::json> messages_;
  bool closed_ = false;
};

// The last two meaningful lines the child wrote to its standard error, for errors about a silent child.
struct StderrTail {
  std::mutex mutex;
  std::deque<std::string> lines;
};

class SelftestClient {
 public:
  // Starts `program` with `arguments`, all three standard streams piped, environment and working directory
  // inherited. The error is the system's reason.
  static std::expected<std::unique_ptr<SelftestClient>, std::string> start(const std::string& program,
                                                                           const std::vector<std::string>& arguments);
  // Stops the child: killed, its input closed, reaped. It is never asked to shut down gracefully.
  ~SelftestClient();
  SelftestClient(const SelftestClient&) = delete;
  SelftestClient& operator=(const SelftestClient&) = delete;

  // One compact JSON line on the child's standard input.
  std::expected<void, ChainedError> send_json_line(const nlohmann::json& message);
  // One request and the `result` of the answer with its id (null when it has none).
  std::expected<nlohmann::json, ChainedError> request(const std::string& method, const nlohmann::json& params);
  // " (child printed nothing to stderr)" or " — last stderr: a | b"; with `wait_for_exit` the child's input is
  // closed and the child reaped first, so the tail holds all it wrote.
  std::string stderr_tail_text(bool wait_for_exit);

  // How long one request waits for its answer after the last message; tests shorten it.
  std::chrono::seconds response_wait{120};

 private:
  SelftestClient() = default;
  void close_input();
  void reap();

  std::shared_ptr<MessageChannel> channel_ = std::make_shared<MessageChannel>();
  std::shared_ptr<StderrTail> tail_ = std::make_shared<StderrTail>();
  std::uint64_t next_id_ = 0;
  std::thread error_reader_;
  pid_t child_ = -1;
  bool reaped_ = false;
  int input_fd_ = -1;
};

}  // namespace tessel::mcp
