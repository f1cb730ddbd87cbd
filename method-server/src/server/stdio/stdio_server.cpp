#include "server/stdio/stdio_server.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "server/stdio/json_depth.hpp"
#include "server/stdio/raw_route_call.hpp"
#include "server/support/logging.hpp"

namespace ferrule::stdio {
namespace {

constexpr std::string_view kTarget = "ferrule::server::server";

// A fixed set of threads taking jobs in arrival order; `finish` runs what is queued and joins them.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t count) {
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) threads_.emplace_back([this] { run(); });
  }
  ~WorkerPool() { finish(); }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  void finish() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void run() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

class Connection final : public protocol::ClientChannel {
 public:
  Connection(core::MethodServer& server, int out_fd, const StdioLimits& limits, const RawQueryRoutes& raw_routes)
      : server_(server), out_fd_(out_fd), limits_(limits), raw_routes_(raw_routes), pool_(limits.workers) {}

  ~Connection() override { pool_.finish(); }

  void handle_line(std::string_view line) {
    if (json_nesting_depth(line) > limits_.max_nesting) {
      send_error(nullptr, protocol::RpcError::make(protocol::kInvalidRequest,
                                                   "message nested deeper than " + std::to_string(limits_.max_nesting) +
                                                       " levels refused"));
      return;
    }
    nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
    bool rebuilt = false;
    if (message.is_discarded()) {
      auto call = decode_raw_route_call(line, raw_routes_);
      if (!call) {
        send_error(nullptr, protocol::RpcError::make(protocol::kParseError, "Parse error"));
        return;
      }
      message = std::move(*call);
      rebuilt = true;
    }
    const bool has_id = message.is_object() && message.contains("id") &&
                        (message["id"].is_string() || message["id"].is_number_integer());
    if (!message.is_object() || message.value("jsonrpc", "") != "2.0") {
      send_error(has_id ? message["id"] : nlohmann::json(), protocol::RpcError::make(protocol::kInvalidRequest, "Invalid Request"));
      return;
    }
    if (!message.contains("method")) {
      if (has_id && (message.contains("result") || message.contains("error"))) answer_outbound(message);
      else send_error(nullptr, protocol::RpcError::make(protocol::kInvalidRequest, "Invalid Request"));
      return;
    }
    if (!message["method"].is_string()) {
      send_error(has_id ? message["id"] : nlohmann::json(), protocol::RpcError::make(protocol::kInvalidRequest, "Invalid Request"));
      return;
    }
    std::string method = message["method"].get<std::string>();
    nlohmann::json params = message.contains("params") ? std::move(message["params"]) : nlohmann::json::object();
    if (!has_id) {
      handle_notification(std::move(method), std::move(params));
      return;
    }
    auto verbatim = raw_route_call(method, params) ? std::make_shared<const protocol::VerbatimRequest>(
                                                         protocol::VerbatimRequest{std::string(line), rebuilt})
                                                   : nullptr;
    start_request(message["id"], std::move(method), std::move(params), std::move(verbatim));
  }

  void refuse_long_line() {
    send_error(nullptr, protocol::RpcError::make(protocol::kInvalidRequest,
                                                 "message of more than " + std::to_string(limits_.max_line_bytes) +
                                                     " bytes refused; the limit is set by --max-line-bytes"));
  }

  // Ends the outbound requests still waiting: the client can no longer answer them. Requests in flight still
  // finish and are answered, since a client may close its side and go on reading.
  void close_input() {
    std::lock_guard lock(outbound_mutex_);
    for (auto& [id, promise] : outbound_) promise.set_value(std::unexpected(std::string("connection closed")));
    outbound_.clear();
    input_closed_ = true;
  }

  void finish() { pool_.finish(); }

  // Written by a worker, so that a caller inside a request never waits on the client's reading.
  void notify(const std::string& method, nlohmann::json params) override {
    nlohmann::json message{{"jsonrpc", "2.0"}, {"method", method}};
    if (!params.is_null()) message["params"] = std::move(params);
    pool_.post([this, message = std::move(message)] { write_message(message); });
  }

  std::expected<nlohmann::json, std::string> request(const std::string& method, nlohmann::json params,
                                                     std::chrono::milliseconds limit) override {
    std::future<std::expected<nlohmann::json, std::string>> answer;
    std::int64_t id = 0;
    {
      std::lock_guard lock(outbound_mutex_);
      if (input_closed_) return std::unexpected(std::string("connection closed"));
      id = ++next_outbound_id_;
      answer = outbound_[id].get_future();
    }
    write_message({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    if (answer.wait_for(limit) != std::future_status::ready) {
      std::lock_guard lock(outbound_mutex_);
      outbound_.erase(id);
      return std::unexpected(std::string("timeout"));
    }
    return answer.get();
  }

 private:
  struct InFlight {
    std::stop_source stop;
  };

  // Only the calls of raw query routes carry their line: no other handler reads it.
  bool raw_route_call(const std::string& method, const nlohmann::json& params) const {
    if (raw_routes_.empty() || method != "tools/call" || !params.is_object()) return false;
    const auto name = params.find("name");
    return name != params.end() && name->is_string() && raw_routes_.contains(name->get_ref<const std::string&>());
  }

  void start_request(nlohmann::json id, std::string method, nlohmann::json params,
                     std::shared_ptr<const protocol::VerbatimRequest> verbatim) {
    const std::string key = id.dump();
    std::stop_token token;
    {
      std::lock_guard lock(in_flight_mutex_);
      // A client that sends faster than it reads answers would otherwise grow the queue without bound.
      if (in_flight_.size() >= limits_.max_in_flight) {
        send_error(id, protocol::RpcError::make(protocol::kInvalidRequest,
                                                "more than " + std::to_string(limits_.max_in_flight) +
                                                    " requests in flight; the limit is set by --max-in-flight"));
        return;
      }
      auto [it, inserted] = in_flight_.try_emplace(key);
      if (!inserted) {
        send_error(id, protocol::RpcError::make(protocol::kInvalidRequest, "request id " + key + " is already in use"));
        return;
      }
      token = it->second.stop.get_token();
    }
    auto job = [this, id = std::move(id), key, method, params = std::move(params), token,
                verbatim = std::move(verbatim)] {
      protocol::RpcOutcome outcome;
      if (!token.stop_requested()) {
        protocol::RequestContext context;
        context.session = &session_;
        context.cancelled = token;
        context.channel = this;
        context.verbatim = verbatim;
        outcome = run_guarded([&] { return server_.handle_request(method, params, context); });
      }
      {
        std::lock_guard lock(in_flight_mutex_);
        in_flight_.erase(key);
      }
      // A cancelled request is not answered: the client has already given up on it.
      if (token.stop_requested()) return;
      if (outcome) send_result(id, std::move(*outcome));
      else send_error(id, outcome.error());
    };
    // `initialize` never waits on anything, and a client that pipelines requests behind it must find the
    // session initialised: it is answered here, in line order, before the next line is read.
    if (method == "initialize") job();
    else pool_.post(std::move(job));
  }

  void handle_notification(std::string method, nlohmann::json params) {
    if (method == "notifications/cancelled") {
      const auto request_id = params.is_object() ? params.find("requestId") : params.end();
      if (request_id == params.end()) return;
      std::lock_guard lock(in_flight_mutex_);
      if (auto it = in_flight_.find(request_id->dump()); it != in_flight_.end()) it->second.stop.request_stop();
      return;
    }
    pool_.post([this, method = std::move(method), params = std::move(params)] {
      protocol::RequestContext context;
      context.session = &session_;
      context.channel = this;
      (void)run_guarded([&] {
        server_.handle_notification(method, params, context);
        return protocol::RpcOutcome(nlohmann::json());
      });
    });
  }

  void answer_outbound(const nlohmann::json& message) {
    if (!message["id"].is_number_integer()) return;
    std::lock_guard lock(outbound_mutex_);
    const auto it = outbound_.find(message["id"].get<std::int64_t>());
    if (it == outbound_.end()) return;
    if (message.contains("error")) {
      const auto& error = message["error"];
      it->second.set_value(std::unexpected(error.is_object() && error.contains("message") && error["message"].is_string()
                                               ? error["message"].get<std::string>()
                                               : std::string("error answer")));
    } else {
      it->second.set_value(message["result"]);
    }
    outbound_.erase(it);
  }

  // A fault inside a handler answers that one request with an internal error instead of ending the server.
  template <typename Body>
  protocol::RpcOutcome run_guarded(Body&& body) {
    try {
      return body();
    } catch (const std::exception& error) {
      log::emit(log::Level::error, kTarget, std::string("internal error: ") + error.what());
      return std::unexpected(protocol::RpcError::make(protocol::kInternalError, std::string("internal error: ") + error.what()));
    } catch (...) {
      return std::unexpected(protocol::RpcError::make(protocol::kInternalError, "internal error: unknown fault"));
    }
  }

  void send_result(const nlohmann::json& id, nlohmann::json result) {
    write_message({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }

  void send_error(const nlohmann::json& id, const protocol::RpcError& error) {
    write_message({{"jsonrpc", "2.0"}, {"id", id}, {"error", error.to_json()}});
  }

  void write_message(const nlohmann::json& message) {
    std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (line.size() > limits_.max_response_bytes && message.contains("result")) {
      const auto error = protocol::RpcError::make(
          protocol::kInternalError, "response of " + std::to_string(line.size()) + " bytes exceeds the limit of " +
                                        std::to_string(limits_.max_response_bytes) +
                                        " bytes set by --max-response-bytes");
      line = nlohmann::json{{"jsonrpc", "2.0"}, {"id", message["id"]}, {"error", error.to_json()}}.dump();
    }
    line += '\n';
    std::lock_guard lock(write_mutex_);
    for (std::size_t written = 0; written < line.size();) {
      const ssize_t n = ::write(out_fd_, line.data() + written, line.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the client has gone; its answers have nowhere to go
      written += static_cast<std::size_t>(n);
    }
  }

  core::MethodServer& server_;
  int out_fd_;
  StdioLimits limits_;
  const RawQueryRoutes& raw_routes_;
  protocol::ClientSession session_;
  std::mutex write_mutex_;
  std::mutex in_flight_mutex_;
  std::map<std::string, InFlight> in_flight_;
  std::mutex outbound_mutex_;
  std::map<std::int64_t, std::promise<std::expected<nlohmann::json, std::string>>> outbound_;
  std::int64_t next_outbound_id_ = 0;
  bool input_closed_ = false;
  WorkerPool pool_;  // last: its threads stop before the members they use go away
};

}  // namespace

void serve_stdio(core::MethodServer& server, int in_fd, int out_fd, const StdioLimits& limits,
                 const RawQueryRoutes& raw_routes) {
  Connection connection(server, out_fd, limits, raw_routes);
  server.attach_client(&connection);
  std::string pending;
  bool discarding = false;  // inside a line that already broke the limit
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const std::size_t end = chunk.find('\n');
      const std::string_view segment = chunk.substr(0, end);
      if (!discarding) {
        if (pending.size() + segment.size() > limits.max_line_bytes) {
          discarding = true;
          pending.clear();
          connection.refuse_long_line();
        } else {
          pending.append(segment);
        }
      }
      if (end == std::string_view::npos) break;
      chunk.remove_prefix(end + 1);
      if (!discarding) {
        if (!pending.empty() && pending.back() == '\r') pending.pop_back();
        if (pending.find_first_not_of(" \t") != std::string::npos) connection.handle_line(pending);
      }
      pending.clear();
      discarding = false;
    }
  }
  connection.close_input();
  connection.finish();
  // The requests have finished; a notification queued after the workers stopped is dropped with the connection.
  server.attach_client(nullptr);
}

}  // namespace ferrule::stdio
