#include "server/stdio/stdio_server.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "json_release/json_tree_release.hpp"
#include "json_release/parsed_json_tree.hpp"
#include "json_release/shared_json_tree.hpp"
#include "server/core/client_roots.hpp"
#include "server/stdio/bounded_dump.hpp"
#include "server/support/json_depth.hpp"
#include "server/support/json_text_equal.hpp"
#include "server/stdio/raw_route_call.hpp"
#include "server/support/logging.hpp"

namespace ferrule::stdio {
namespace {

constexpr std::string_view kTarget = "ferrule::server::server";

constexpr std::string_view kNoWorkerText =
    "internal error: no worker thread could be started (Resource temporarily unavailable)";
// The answer to a request whose own answer could not be written for want of memory.
constexpr std::string_view kOutOfMemoryText = "internal error: out of memory";

// What became of a job handed to a pool.
enum class Posted : std::uint8_t {
  queued,
  over_bound,  // its charge would take the waiting jobs past the bound; nothing was queued
  no_worker,   // the pool has no thread and the system refused a new one; nothing was queued
  busy,        // no thread is free to take it at once; nothing was queued
};

// A set of threads taking jobs in arrival order; `finish` runs what is queued and joins them. Each job may
// charge bytes against the pool's bound while it waits; they are given back when a thread takes it. The pool
// runs with the threads the system grants; one that got none tries again at the next job, and refuses the
// job while it still has none (the reading thread cannot take it over: a job may wait on an answer that only
// the reading thread can read).
class WorkerPool {
 public:
  // `stack_bytes` 0: the platform's default for new threads, which follows the process's stack limit.
  // `max_count` above `count`: a job that finds no thread waiting starts another, up to that many, so that a
  // short job never waits behind long ones while threads may still be had.
  WorkerPool(std::size_t count, std::size_t max_count, std::size_t queued_bytes_limit, std::size_t stack_bytes,
             std::string name)
      : queued_bytes_limit_(queued_bytes_limit),
        max_count_(std::max(count, max_count)),
        stack_bytes_(stack_bytes),
        name_(std::move(name)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
      if (!start_thread()) break;
    }
  }
  ~WorkerPool() { finish(); }

  std::size_t queued_bytes_limit() const { return queued_bytes_limit_; }

  // Before the first job: whether any thread started, and the system's cause (an errno value) when none did.
  bool has_thread() {
    std::lock_guard lock(mutex_);
    return !threads_.empty();
  }
  int start_error() const { return start_error_; }

  Posted post(std::function<void()> job, std::size_t charge = 0) { return queue(job, charge, false); }
  // As post, when a waiting thread is free to take the job at once (one for each job queued before it); else
  // busy, and `job` is left as it was.
  Posted post_at_once(std::function<void()>& job, std::size_t charge) { return queue(job, charge, true); }

  void finish() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    // Only the owner finishes the pool, and no thread is started once closing is set. The threads stay listed,
    // so a job posted afterwards is queued and dropped with the pool, as before the pool finished.
    if (joined_) return;
    joined_ = true;
    for (pthread_t thread : threads_) ::pthread_join(thread, nullptr);
  }

 private:
  struct Job {
    std::function<void()> run;
    std::size_t charge = 0;
  };

  Posted queue(std::function<void()>& job, std::size_t charge, bool at_once) {
    {
      std::lock_guard lock(mutex_);
      if (threads_.empty() && !start_thread()) return Posted::no_worker;
      if (at_once && jobs_.size() >= waiting_threads_) return Posted::busy;
      if (charge > 0 && queued_bytes_ + charge > queued_bytes_limit_) return Posted::over_bound;
      queued_bytes_ += charge;
      jobs_.push_back({std::move(job), charge});
      // A thread the system refuses leaves the job queued for the threads there are.
      if (jobs_.size() > waiting_threads_ && threads_.size() < max_count_) start_thread();
    }
    ready_.notify_one();
    return Posted::queued;
  }

  static void* thread_main(void* pool) {
    static_cast<WorkerPool*>(pool)->run();
    return nullptr;
  }

  // False when the system refuses the thread (no memory for its stack, a process or thread limit). Started
  // through pthreads rather than std::thread: the stack size is part of the pool's settings, and a refusal
  // comes back as a value instead of an exception.
  bool start_thread() noexcept {
    if (closing_) return false;
    // Room for the handle before the thread runs: a thread the pool could not list would never be woken nor
    // joined, and the pool's end would wait on it for ever.
    try {
      threads_.reserve(threads_.size() + 1);
    } catch (const std::bad_alloc&) {
      start_error_ = ENOMEM;
      return false;
    }
    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes); error != 0) {
      start_error_ = error;
      return false;
    }
    int error = stack_bytes_ != 0 ? ::pthread_attr_setstacksize(&attributes, stack_bytes_) : 0;
    pthread_t thread{};
    if (error == 0) error = ::pthread_create(&thread, &attributes, &WorkerPool::thread_main, this);
    ::pthread_attr_destroy(&attributes);
    if (error != 0) {
      start_error_ = error;
      return false;
    }
    // Named so that a look at the process's threads tells the lanes apart; a name that cannot be set is no fault.
    ::pthread_setname_np(thread, name_.c_str());
    threads_.push_back(thread);  // cannot fail: the room was made above
    return true;
  }

  void run() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ++waiting_threads_;
        ready_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        --waiting_threads_;
        if (jobs_.empty()) return;
        job = std::move(jobs_.front().run);
        queued_bytes_ -= jobs_.front().charge;
        jobs_.pop_front();
      }
      // Nothing may leave a thread's body. A job answers its own faults; one that could not even do that (its
      // answer refused memory too) is dropped, and the thread takes the next job.
      try {
        job();
      } catch (...) {
      }
    }
  }

  const std::size_t queued_bytes_limit_;
  const std::size_t max_count_;
  const std::size_t stack_bytes_;
  const std::string name_;  // at most 15 bytes, the system's limit for a thread name
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::size_t queued_bytes_ = 0;
  std::size_t waiting_threads_ = 0;  // threads waiting for a job
  bool closing_ = false;
  bool joined_ = false;
  int start_error_ = 0;  // the last refused start's cause
  std::vector<pthread_t> threads_;
};

// A parsed line: the message, and whether it was rebuilt from a raw route call the JSON reader refused.
struct DecodedLine {
  nlohmann::json message;
  bool rebuilt = false;
};

// An id the server can echo: a text or an integer the JSON reader kept as one (a number beyond 64 bits reads as
// a float and is refused like one).
bool usable_id(const nlohmann::json& id) { return id.is_string() || id.is_number_integer(); }

class Connection final : public protocol::ClientChannel {
 public:
  Connection(core::MethodServer& server, int out_fd, const StdioLimits& limits, const RawQueryRoutes& raw_routes)
      : server_(server),
        out_fd_(out_fd),
        limits_(limits),
        raw_routes_(raw_routes),
        tools_(limits.workers, limits.max_workers, queued_bytes_limit(limits), limits.worker_stack_bytes, "mcp-worker"),
        control_(1, 1, queued_bytes_limit(limits), limits.worker_stack_bytes, "mcp-control") {}

  ~Connection() override { finish(); }

  // The cause when a lane has no thread to run on: the server cannot answer anything then.
  std::optional<int> refused_lane_start() {
    if (!tools_.has_thread()) return tools_.start_error();
    if (!control_.has_thread()) return control_.start_error();
    return std::nullopt;
  }

  // Reads and hands on one line. A refused allocation on the way answers the line with the fault instead of
  // ending the connection, and the next line is read: a request by its id once that is known (before, by a
  // null id, as a line that cannot be read is answered), a notification or a client's answer not at all. A
  // request once handed on answers its own faults.
  void handle_line(std::string line) {
    LineReading reading;
    try {
      read_line(std::move(line), reading);
    } catch (const std::bad_alloc&) {
      if (!reading.unanswerable) send_out_of_memory(reading.id);
    }
  }

  // A line that cannot be held for want of memory: it is dropped and answered as one that cannot be read.
  void refuse_unheld_line() noexcept { send_out_of_memory(nullptr); }

  void refuse_long_line() {
    try {
      send_error(nullptr, protocol::RpcError::make(protocol::kInvalidRequest,
                                                   "message of more than " + std::to_string(limits_.max_line_bytes) +
                                                       " bytes refused; the limit is set by --max-line-bytes"));
    } catch (const std::bad_alloc&) {
      send_out_of_memory(nullptr);
    }
  }

  // Ends the outbound requests still waiting: the client can no longer answer them. Requests in flight still
  // finish and are answered, since a client may close its side and go on reading.
  void close_input() {
    std::lock_guard lock(outbound_mutex_);
    for (auto& [id, promise] : outbound_) {
      try {
        promise.set_value(std::unexpected(std::string("connection closed")));
      } catch (const std::bad_alloc&) {
        promise.set_exception(std::current_exception());  // the waiting request meets the fault instead
      }
    }
    outbound_.clear();
    input_closed_ = true;
  }

  // Gives the requests in flight the drain limit to finish; those still running then are cancelled, so that
  // a statement without a deadline cannot keep the server alive after its client has gone.
  void drain() {
    std::unique_lock lock(in_flight_mutex_);
    if (idle_.wait_for(lock, limits_.drain_limit, [&] { return in_flight_.empty(); })) return;
    log::emit(log::Level::warn, kTarget, "timed out draining in-flight responses");
    for (auto& [key, entry] : in_flight_) entry.stop.request_stop();
  }

  // The tool workers first: a tool call may still queue a notification on the control lane.
  void finish() {
    tools_.finish();
    control_.finish();
  }

  // Written on the control lane, so that a caller inside a request never waits on the client's reading and
  // the notification does not wait for a busy worker.
  void notify(const std::string& method, nlohmann::json params) override {
    // Made member by member, and shared with the job rather than copied into it, so that whichever of the two
    // lets the message go last takes it apart leaves first: the library's destructor of a tree allocates.
    const vantrel::json_release::JsonTreeRelease release_params(params);  // a null once moved into the message
    nlohmann::json made = nlohmann::json::object();
    const vantrel::json_release::JsonTreeRelease release_made(made);  // a null once shared
    made["jsonrpc"] = "2.0";
    made["method"] = method;
    if (!params.is_null()) made["params"] = std::move(params);
    const std::shared_ptr<const nlohmann::json> message = vantrel::json_release::share_json_tree(std::move(made));
    // Without a control thread the message is written here: a notification is never lost for want of one.
    if (control_.post([this, message] { write_message(*message); }) != Posted::queued) write_message(*message);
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
  // How far a line was read when a fault stopped it: what its answer can name.
  struct LineReading {
    nlohmann::json id;          // the request's id once read; null before
    bool unanswerable = false;  // a notification or a client's answer: nothing answers it
  };

  void read_line(std::string line, LineReading& reading) {
    if (support::json_nesting_depth(line) > limits_.max_nesting) {
      send_error(nullptr, protocol::RpcError::make(protocol::kInvalidRequest,
                                                   "message nested deeper than " + std::to_string(limits_.max_nesting) +
                                                       " levels refused"));
      return;
    }
    auto decoded = decode_line(line);
    if (!decoded) {
      send_error(nullptr, protocol::RpcError::make(protocol::kParseError, "Parse error"));
      return;
    }
    nlohmann::json& message = decoded->message;
    // Released leaves first however this ends (a null once handed on): the library's destructor allocates.
    const vantrel::json_release::JsonTreeRelease release_message(message);
    const bool is_object = message.is_object();
    const auto id = is_object ? message.find("id") : message.end();
    const bool has_id = id != message.end();
    if (has_id && usable_id(*id)) reading.id = *id;
    // An id of another type (a float, an object, a boolean, null) cannot be echoed: the message is answered
    // as invalid with a null id rather than taken for a notification and left unanswered.
    if (!is_object || !message.contains("jsonrpc") || !support::json_text_equal(message["jsonrpc"], "2.0") || (has_id && !usable_id(*id))) {
      send_error(has_id && usable_id(*id) ? *id : nlohmann::json(), invalid_request());
      return;
    }
    if (!message.contains("method")) {
      if (has_id && (message.contains("result") || message.contains("error"))) {
        reading.unanswerable = true;
        answer_outbound(message);
      } else {
        send_error(nullptr, invalid_request());
      }
      return;
    }
    if (!message["method"].is_string()) {
      send_error(has_id ? *id : nlohmann::json(), invalid_request());
      return;
    }
    std::string method = message["method"].get<std::string>();
    if (!has_id) {
      reading.unanswerable = true;
      handle_notification(std::move(method), std::move(message), std::move(line));
      return;
    }
    nlohmann::json request_id = std::move(*id);  // taken out before the message moves on
    start_request(std::move(request_id), std::move(method), std::move(*decoded), std::move(line));
  }


  struct InFlight {
    std::stop_source stop;
  };

  static protocol::RpcError invalid_request() {
    return protocol::RpcError::make(protocol::kInvalidRequest, "Invalid Request");
  }

  std::optional<DecodedLine> decode_line(std::string_view line) const {
    nlohmann::json message = vantrel::json_release::parse_json_tree(line);
    if (!message.is_discarded()) return DecodedLine{std::move(message), false};
    auto call = decode_raw_route_call(line, raw_routes_);
    if (!call) return std::nullopt;
    return DecodedLine{std::move(*call), true};
  }

  // Only the calls of raw query routes carry their line: no other handler reads it.
  bool raw_route_call(const std::string& method, const nlohmann::json& params) const {
    if (raw_routes_.empty() || method != "tools/call" || !params.is_object()) return false;
    const auto name = params.find("name");
    return name != params.end() && name->is_string() && raw_routes_.contains(name->get_ref<const std::string&>());
  }

  static nlohmann::json params_of(nlohmann::json& message) {
    return message.contains("params") ? std::move(message["params"]) : nlohmann::json::object();
  }

  // What a waiting message is charged against the bound of queued bytes.
  static std::size_t charge(std::size_t line_bytes) { return line_bytes + kQueuedMessageCharge; }

  static std::size_t queued_bytes_limit(const StdioLimits& limits) {
    return kQueuedLines * (limits.max_line_bytes + kQueuedMessageCharge);
  }

  // A waiting request is kept as its line, not as the parsed message: the parsed form of a line of small
  // numbers holds many times its bytes, and the bound counts what is really held. The line is read again when
  // a lane takes it. A request a free worker takes at once does not wait, so it goes with its parsed params
  // and is not read twice (a raw route's call goes with its line as well, which its handler reads).
  void start_request(nlohmann::json id, std::string method, DecodedLine decoded, std::string line) {
    const vantrel::json_release::JsonTreeRelease release_decoded(decoded.message);
    const std::string key = id.dump();
    std::stop_token token;
    {
      std::lock_guard lock(in_flight_mutex_);
      // A client that sends faster than it reads answers would otherwise grow the queue without bound.
      if (in_flight_.size() >= limits_.max_in_flight) {
        send_error(id, protocol::RpcError::make(protocol::kInvalidRequest,
                                                "more than " + std::to_string(limits_.max_in_flight) +
                                                    " requests in flight; send more once answers to those already sent have come back"));
        return;
      }
      if (in_flight_.contains(key)) {
        send_error(id, protocol::RpcError::make(protocol::kInvalidRequest, "request id " + key + " is already in use"));
        return;
      }
      token = in_flight_[key].stop.get_token();
    }
    // In flight from here: a refused allocation before a lane takes the request answers it and takes it out.
    try {
      hand_on(id, key, method, decoded, std::move(line), token);
    } catch (const std::bad_alloc&) {
      answer_out_of_memory(key);
    }
  }

  // Runs `initialize` here and hands any other request to its lane, or answers why no lane took it.
  void hand_on(const nlohmann::json& id, const std::string& key, const std::string& method, DecodedLine& decoded,
               std::string line, const std::stop_token& token) {
    // `initialize` never waits on anything, and a client that pipelines requests behind it must find the
    // session initialised: it is answered here, in line order, before the next line is read.
    if (method == "initialize") {
      run_request(id, key, method, params_of(decoded.message), nullptr, token);
      return;
    }
    WorkerPool& lane = method == "tools/call" ? tools_ : control_;
    const std::size_t bytes = charge(line.size());
    Posted posted = Posted::busy;
    {
      // Shared by the job and its copies; whatever the job did not take is released leaves first by the last
      // of them, run or dropped.
      const std::shared_ptr<nlohmann::json> params =
          vantrel::json_release::share_json_tree_to_take(params_of(decoded.message));
      std::shared_ptr<const protocol::VerbatimRequest> verbatim;
      if (raw_route_call(method, *params)) {
        verbatim = std::make_shared<const protocol::VerbatimRequest>(protocol::VerbatimRequest{line, decoded.rebuilt});
      }
      std::function<void()> parsed = [this, id, key, method, params, verbatim = std::move(verbatim), token]() mutable {
        try {
          run_request(id, key, method, std::move(*params), std::move(verbatim), token);
        } catch (const std::bad_alloc&) {
          answer_out_of_memory(key);
        }
      };
      posted = lane.post_at_once(parsed, bytes);
    }
    vantrel::json_release::release_json_tree(decoded.message);  // the parsed form is not kept while the request waits
    if (posted == Posted::busy) posted = lane.post([this, id, key, method, line = std::move(line), token]() mutable {
      try {
        // The line decoded when it was read, so it decodes again; a request cancelled meanwhile is not read.
        auto again = token.stop_requested() ? std::nullopt : decode_line(line);
        nlohmann::json none;
        const vantrel::json_release::JsonTreeRelease release_again(again ? again->message : none);
        nlohmann::json params = again ? params_of(again->message) : nlohmann::json();
        const vantrel::json_release::JsonTreeRelease release_params(params);
        std::shared_ptr<const protocol::VerbatimRequest> verbatim;
        if (again && raw_route_call(method, params)) {
          verbatim = std::make_shared<const protocol::VerbatimRequest>(protocol::VerbatimRequest{std::move(line), again->rebuilt});
        }
        run_request(id, key, method, std::move(params), std::move(verbatim), token);
      } catch (const std::bad_alloc&) {
        answer_out_of_memory(key);
      }
    }, bytes);
    if (posted == Posted::queued) return;
    {
      std::lock_guard lock(in_flight_mutex_);
      in_flight_.erase(key);
      if (in_flight_.empty()) idle_.notify_all();
    }
    if (posted == Posted::no_worker) {
      send_error(id, protocol::RpcError::make(protocol::kInternalError, std::string(kNoWorkerText)));
      return;
    }
    send_error(id, protocol::RpcError::make(protocol::kInvalidRequest,
                                            "more than " + std::to_string(lane.queued_bytes_limit()) +
                                                " bytes of messages waiting for a worker; the limit is " +
                                                std::to_string(kQueuedLines) + " times --max-line-bytes"));
  }

  // A request whose handling ran out of memory before it could answer: it leaves the requests in flight (so
  // that the end of input does not wait for it) and is answered with the fault, if even that can be written.
  void answer_out_of_memory(const std::string& key) noexcept {
    {
      std::lock_guard lock(in_flight_mutex_);
      in_flight_.erase(key);
      if (in_flight_.empty()) idle_.notify_all();
    }
    send_out_of_memory_for(key);  // the key is the id's JSON text
  }

  // The answer of a request whose handling ran out of memory, written as text: building it as a JSON tree
  // would need the memory that is short, and a tree let go part-built allocates in its destructor. A null or
  // integer id is written without allocating; any other id is dumped first, and the answer is dropped only
  // when even that cannot be had.
  void send_out_of_memory(const nlohmann::json& id) noexcept {
    if (id.is_null()) return send_out_of_memory_for("null");
    if (id.is_number_integer()) {
      char digits[24];
      const auto end = id.is_number_unsigned()
                           ? std::to_chars(std::begin(digits), std::end(digits), id.get<std::uint64_t>()).ptr
                           : std::to_chars(std::begin(digits), std::end(digits), id.get<std::int64_t>()).ptr;
      return send_out_of_memory_for(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    try {
      send_out_of_memory_for(id.dump());
    } catch (...) {
    }
  }

  // As above for an id already written as JSON text (the request's in-flight key). The line is put together
  // on the stack: a thread whose allocations are refused must still be able to answer.
  void send_out_of_memory_for(std::string_view id_text) noexcept {
    constexpr std::string_view kHead = "{\"error\":{\"code\":-32603,\"message\":\"";
    constexpr std::string_view kMiddle = "\"},\"id\":";
    constexpr std::string_view kTail = ",\"jsonrpc\":\"2.0\"}\n";
    static_assert(protocol::kInternalError == -32603, "the answer's code is written out above");
    char line[512];
    const std::size_t size = kHead.size() + kOutOfMemoryText.size() + kMiddle.size() + id_text.size() + kTail.size();
    if (size <= sizeof line) {
      char* at = line;
      for (const std::string_view part : {kHead, kOutOfMemoryText, kMiddle, id_text, kTail}) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
      }
      write_line(std::string_view(line, size));
      return;
    }
    try {
      std::string text;
      text.reserve(size);
      for (const std::string_view part : {kHead, kOutOfMemoryText, kMiddle, id_text, kTail}) text.append(part);
      write_line(text);
    } catch (...) {
    }
  }

  // Handles one request unless it was cancelled, then answers it unless it was cancelled meanwhile.
  void run_request(const nlohmann::json& id, const std::string& key, const std::string& method,
                   nlohmann::json params, std::shared_ptr<const protocol::VerbatimRequest> verbatim,
                   const std::stop_token& token) {
    const vantrel::json_release::JsonTreeRelease release_params(params);  // a null once handed to the handler
    protocol::RpcOutcome outcome;
    std::optional<std::string> written_text;
    if (!token.stop_requested()) {
      protocol::RequestContext context;
      context.session = &session_;
      context.cancelled = token;
      context.channel = this;
      context.verbatim = std::move(verbatim);
      context.takes_written_text = true;
      outcome = run_guarded([&] { return server_.handle_request(method, std::move(params), context); });
      written_text = std::move(context.written_text);
    }
    {
      std::lock_guard lock(in_flight_mutex_);
      in_flight_.erase(key);
      if (in_flight_.empty()) idle_.notify_all();
    }
    // A cancelled request is not answered: the client has already given up on it.
    if (token.stop_requested()) return;
    try {
      if (outcome) send_result(id, std::move(*outcome), written_text);
      else send_error(id, outcome.error());
    } catch (const std::bad_alloc&) {
      // The answer could not be written: the request is answered with the fault instead, which needs little.
      if (outcome) vantrel::json_release::release_json_tree(*outcome);
      send_out_of_memory_for(key);
    }
    // What the call let go of is freed, and what it retained takes its held form, once its answer is on its
    // way. The request is answered: a refusal here leaves them as they are for the next request to settle.
    try {
      server_.settle_retained_results();
    } catch (const std::bad_alloc&) {
    }
  }

  void handle_notification(std::string method, nlohmann::json message, std::string line) {
    // Released leaves first however this ends: the library's destructor allocates.
    const vantrel::json_release::JsonTreeRelease release_message(message);
    nlohmann::json params = params_of(message);
    const vantrel::json_release::JsonTreeRelease release_params(params);
    if (method == "notifications/cancelled") {
      const auto request_id = params.is_object() ? params.find("requestId") : params.end();
      if (request_id == params.end()) return;
      std::lock_guard lock(in_flight_mutex_);
      if (auto it = in_flight_.find(request_id->dump()); it != in_flight_.end()) it->second.stop.request_stop();
      return;
    }
    // Nothing would act on it: dropped here, it holds no memory while the workers are busy. One past the
    // bound of queued bytes is dropped as well; like a request, it waits as its line.
    if (!core::handles_notification(method)) return;
    const std::size_t bytes = charge(line.size());
    const Posted posted = tools_.post([this, method, line = std::move(line)] {
      auto again = decode_line(line);
      nlohmann::json none;
      const vantrel::json_release::JsonTreeRelease release_again(again ? again->message : none);
      nlohmann::json params = again ? params_of(again->message) : nlohmann::json();
      const vantrel::json_release::JsonTreeRelease release_params(params);
      protocol::RequestContext context;
      context.session = &session_;
      context.channel = this;
      (void)run_guarded([&] {
        server_.handle_notification(method, params, context);
        return protocol::RpcOutcome(nlohmann::json());
      });
    }, bytes);
    if (posted == Posted::over_bound) {
      log::emit(log::Level::debug, kTarget, "notification dropped: the messages waiting for a worker are at their bound",
                {{"method", method}});
    } else if (posted == Posted::no_worker) {
      log::emit(log::Level::warn, kTarget, "notification dropped: no worker thread could be started", {{"method", method}});
    }
  }

  // The message is the caller's to take apart: its result moves to the waiting request.
  void answer_outbound(nlohmann::json& message) {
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
      it->second.set_value(std::move(message["result"]));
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

  // `written_text`: the text of the result's first text block, already escaped for its literal (the block's own
  // text is empty).
  void send_result(const nlohmann::json& id, nlohmann::json result,
                   const std::optional<std::string>& written_text = std::nullopt) {
    const vantrel::json_release::JsonTreeRelease release_result(result);  // a null once moved into the message
    nlohmann::json message = nlohmann::json::object();
    const vantrel::json_release::JsonTreeRelease release_message(message);
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    nlohmann::json& result_slot = message["result"];
    result_slot = std::move(result);
    const nlohmann::json* at = written_text ? first_text_block(message["result"]) : nullptr;
    if (written_text && at == nullptr) {
      // No block to write it in: a handler broke the contract. The text is read back into a block of its own
      // rather than lost.
      log::emit(log::Level::error, kTarget, "internal error: a written text without its text block");
      nlohmann::json text = nlohmann::json::parse("\"" + *written_text + "\"", nullptr, false);
      if (!text.is_string()) text = "";
      const vantrel::json_release::JsonTreeRelease release_text(text);  // a null once moved into its block
      nlohmann::json& content = message["result"]["content"];
      content = nlohmann::json::array();
      nlohmann::json& block = content.emplace_back(nlohmann::json::object());
      block["text"] = std::move(text);
      block["type"] = "text";
      write_message(message);
      return;
    }
    write_message(message, at, written_text ? std::string_view(*written_text) : std::string_view());
  }

  // The text of the first content block of a tool result, when it has one.
  static const nlohmann::json* first_text_block(const nlohmann::json& result) {
    if (!result.is_object()) return nullptr;
    const auto content = result.find("content");
    if (content == result.end() || !content->is_array() || content->empty() || !(*content)[0].is_object()) return nullptr;
    const auto text = (*content)[0].find("text");
    return text != (*content)[0].end() && text->is_string() ? &*text : nullptr;
  }

  void send_error(const nlohmann::json& id, const protocol::RpcError& error) {
    // Member by member and released leaves first, as send_result makes its message.
    nlohmann::json message = nlohmann::json::object();
    const vantrel::json_release::JsonTreeRelease release_message(message);
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["error"] = error.to_json();
    write_message(message);
  }

  // With `at`, that string of the message is written as `written` stands (see send_result).
  void write_message(const nlohmann::json& message, const nlohmann::json* at = nullptr, std::string_view written = {}) {
    // A result past the limit is refused, so none of it beyond the limit is kept while it is measured.
    const bool is_result = message.contains("result");
    const std::size_t limit = is_result ? limits_.max_response_bytes : SIZE_MAX;
    BoundedDump dumped = at != nullptr ? bounded_dump(message, limit, at, written) : bounded_dump(message, limit);
    std::string line = std::move(dumped.text);
    if (dumped.size > limits_.max_response_bytes && is_result) {
      const auto error = protocol::RpcError::make(
          protocol::kInternalError, "response of " + std::to_string(dumped.size) + " bytes exceeds the limit of " +
                                        std::to_string(limits_.max_response_bytes) +
                                        " bytes set by --max-response-bytes");
      line = nlohmann::json{{"jsonrpc", "2.0"}, {"id", message["id"]}, {"error", error.to_json()}}.dump();
    }
    line += '\n';
    write_line(line);
  }

  // One whole line of output at a time, whichever thread writes it.
  void write_line(std::string_view line) {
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
  std::condition_variable idle_;  // signalled when the last request in flight is done
  std::map<std::string, InFlight> in_flight_;
  std::mutex outbound_mutex_;
  std::map<std::int64_t, std::promise<std::expected<nlohmann::json, std::string>>> outbound_;
  std::int64_t next_outbound_id_ = 0;
  bool input_closed_ = false;
  // Last: their threads stop before the members they use go away.
  WorkerPool tools_;    // tool calls and the client's notifications
  WorkerPool control_;  // every other request, and the notifications the server sends
};

}  // namespace

std::expected<void, std::string> serve_stdio(core::MethodServer& server, int in_fd, int out_fd,
                                             const StdioLimits& limits, const RawQueryRoutes& raw_routes) {
  Connection connection(server, out_fd, limits, raw_routes);
  if (const std::optional<int> cause = connection.refused_lane_start())
    return std::unexpected("building the asynchronous runtime failed: " + std::string(std::strerror(*cause)));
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
          try {
            pending.append(segment);
          } catch (const std::bad_alloc&) {
            discarding = true;
            pending.clear();
            connection.refuse_unheld_line();
          }
        }
      }
      if (end == std::string_view::npos) break;
      chunk.remove_prefix(end + 1);
      if (!discarding) {
        if (!pending.empty() && pending.back() == '\r') pending.pop_back();
        if (pending.find_first_not_of(" \t") != std::string::npos) connection.handle_line(std::move(pending));
      }
      pending.clear();
      discarding = false;
    }
  }
  connection.close_input();
  connection.drain();
  connection.finish();
  // The requests have finished; a notification queued after the workers stopped is dropped with the connection.
  server.attach_client(nullptr);
  return {};
}

}  // namespace ferrule::stdio
