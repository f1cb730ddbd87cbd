#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/core/typed_tool.hpp"
#include "server/support/json_depth.hpp"
#include "refused_allocations.hpp"
#include "server/stdio/stdio_server.hpp"
#include "test_support.hpp"

namespace ferrule::stdio {
namespace {

// A server on a pair of pipes, driven line by line as a client would.
class PipeSession {
 public:
  explicit PipeSession(StdioLimits limits = {}) {
    server_ = core::MethodServer::create(core::MethodServerConfig{});
    core::ToolRoute waiting;
    waiting.definition.name = "wait_for_cancel";
    waiting.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
    waiting.call = std::make_shared<const core::ToolCall>([this](core::ToolCallContext& context) -> protocol::RpcOutcome {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      // Woken by the cancellation itself; bounded so that a missed cancellation fails the test instead of
      // hanging it.
      changed_.wait_for(lock, context.request.cancelled, kEventBound, [] { return false; });
      if (context.request.cancelled.stop_requested()) ++stopped_;
      return nlohmann::json{{"content", {{{"type", "text"}, {"text", "finished"}}}}};
    });
    server_->register_tool_route(waiting);
    core::ToolRoute announcing;
    announcing.definition.name = "announce";
    announcing.definition.input_schema = waiting.definition.input_schema;
    announcing.call = std::make_shared<const core::ToolCall>([this](core::ToolCallContext&) -> protocol::RpcOutcome {
      const bool sent = server_->notify_client("notifications/tools/list_changed", nlohmann::json());
      return nlohmann::json{{"content", {{{"type", "text"}, {"text", sent ? "sent" : "not sent"}}}}};
    });
    server_->register_tool_route(announcing);
    core::ToolRoute thread_report;
    thread_report.definition.name = "worker_thread";
    thread_report.definition.input_schema = waiting.definition.input_schema;
    thread_report.call = std::make_shared<const core::ToolCall>([](core::ToolCallContext&) -> protocol::RpcOutcome {
      // The stack size and name of the thread the call runs on.
      pthread_attr_t attributes;
      std::size_t stack_bytes = 0;
      if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
        ::pthread_attr_getstacksize(&attributes, &stack_bytes);
        ::pthread_attr_destroy(&attributes);
      }
      char name[16] = {};
      ::pthread_getname_np(::pthread_self(), name, sizeof name);
      return nlohmann::json{{"content", {{{"type", "text"}, {"text", std::string(name)}}}},
                            {"structuredContent", {{"stack_bytes", stack_bytes}}}};
    });
    server_->register_tool_route(thread_report);
    core::ToolRoute arguments_report;
    arguments_report.definition.name = "arguments";
    arguments_report.definition.input_schema = waiting.definition.input_schema;
    arguments_report.call = std::make_shared<const core::ToolCall>([](core::ToolCallContext& context) -> protocol::RpcOutcome {
      // The arguments the call ran with, as text.
      return nlohmann::json{{"content", {{{"type", "text"}, {"text", context.arguments.value_or(nullptr).dump()}}}}};
    });
    server_->register_tool_route(arguments_report);
    core::ToolRoute exhausting;
    exhausting.definition.name = "exhaust_memory";
    exhausting.definition.input_schema = waiting.definition.input_schema;
    exhausting.call = std::make_shared<const core::ToolCall>([](core::ToolCallContext&) -> protocol::RpcOutcome {
      // From here the worker thread is refused every allocation, as under an exhausted address space: what
      // answers the call must need none.
      ferrule::testing::refuse_allocations();
      throw std::bad_alloc();
    });
    server_->register_tool_route(exhausting);
    int to_server[2], from_server[2];
    EXPECT_EQ(::pipe(to_server), 0);
    EXPECT_EQ(::pipe(from_server), 0);
    write_fd_ = to_server[1];
    read_fd_ = from_server[0];
    thread_ = std::thread([this, in = to_server[0], out = from_server[1], limits] {
      EXPECT_TRUE(serve_stdio(*server_, in, out, limits).has_value());
      ::close(in);
      ::close(out);
    });
  }
  ~PipeSession() {
    finish();
    ::close(read_fd_);
  }

  // Ends the input and waits until the server has returned.
  void finish() {
    close_input();
    if (thread_.joinable()) thread_.join();
  }
  core::MethodServer& server() { return *server_; }
  // wait_for_cancel calls that began, and those that saw their cancellation.
  int started() const { return started_; }
  int stopped() const { return stopped_; }

  // Waits until `count` wait_for_cancel calls hold a worker; bounded, so that a lost call fails the test.
  void await_started(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kEventBound, [&] { return started_ >= count; });
    ASSERT_GE(started_, count);
  }

  void send(std::string_view line) {
    std::string text(line);
    text += '\n';
    ASSERT_EQ(::write(write_fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    if (write_fd_ >= 0) ::close(write_fd_);
    write_fd_ = -1;
  }
  nlohmann::json receive() { return nlohmann::json::parse(receive_line(), nullptr, false); }
  std::string receive_line() {
    std::string line;
    char c;
    while (::read(read_fd_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

 private:
  // How long a wait for something the server does may last before the test fails: far beyond any run's need.
  static constexpr std::chrono::seconds kEventBound{120};

  std::shared_ptr<core::MethodServer> server_;
  std::mutex mutex_;
  // Notified as each wait_for_cancel call begins.
  std::condition_variable_any changed_;
  std::atomic<int> started_{0}, stopped_{0};
  int write_fd_ = -1, read_fd_ = -1;
  std::thread thread_;
};

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{}}})";

TEST(StdioServer, AnOverlongLineIsRefusedAndTheNextOneServed) {
  StdioLimits limits;
  limits.max_line_bytes = 1024;
  PipeSession session(limits);
  session.send(R"({"jsonrpc":"2.0","id":7,"method":"ping","params":{"pad":")" + std::string(4000, 'x') + "\"}}");
  const auto refused = session.receive();
  EXPECT_EQ(refused["error"]["code"], -32600);
  EXPECT_EQ(refused["error"]["message"], "message of more than 1024 bytes refused; the limit is set by --max-line-bytes");
  session.send(kInitialize);
  EXPECT_EQ(session.receive()["id"], 1);
}

class RefusedWorker : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedWorker, ACallWhoseThreadCanAllocateNothingIsAnsweredWithTheFault) {
  PipeSession session;
  session.send(kInitialize);
  EXPECT_EQ(session.receive()["id"], 1);
  const nlohmann::json id = nlohmann::json::parse(GetParam());
  session.send(nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                              {"params", {{"name", "exhaust_memory"}, {"arguments", nlohmann::json::object()}}}}
                   .dump());
  session.close_input();  // the server then ends once the call is over, so an answer never sent fails the test
  const auto answer = session.receive();
  ASSERT_TRUE(answer.is_object()) << "the call went unanswered";
  EXPECT_EQ(answer["id"], id) << answer.dump();
  EXPECT_EQ(answer["error"]["code"], -32603) << answer.dump();
  EXPECT_EQ(answer["error"]["message"], "internal error: out of memory") << answer.dump();
}

INSTANTIATE_TEST_SUITE_P(Ids, RefusedWorker, ::testing::Values("2", "-9007199254740993", "18446744073709551615",
                                                             R"("call \"7\" \\ é")"));

TEST(StdioServer, MalformedAndDeeplyNestedMessagesAreRefused) {
  PipeSession session;
  session.send("{not json");
  EXPECT_EQ(session.receive()["error"]["code"], -32700);
  session.send(std::string(100000, '['));
  const auto deep = session.receive();
  EXPECT_EQ(deep["error"]["code"], -32600);
  EXPECT_EQ(deep["error"]["message"], "message nested deeper than 128 levels refused");
  session.send(R"({"jsonrpc":"1.0","id":3,"method":"ping"})");
  EXPECT_EQ(session.receive()["id"], 3);
}

TEST(StdioServer, ACancelledRequestIsStoppedAndNotAnswered) {
  PipeSession session;
  session.send(kInitialize);
  ASSERT_EQ(session.receive()["id"], 1);
  session.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"wait_for_cancel"}})");
  session.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
  session.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"ping"}})");
  const auto answer = session.receive();
  EXPECT_EQ(answer["id"], 3);
  session.close_input();
  // Input is closed: the next read finds the end of the output, with no late answer to request 2.
  EXPECT_TRUE(session.receive().is_discarded());
}

TEST(StdioServer, RequestsBeyondTheInFlightCeilingAreRefused) {
  StdioLimits limits;
  limits.max_in_flight = 1;
  PipeSession session(limits);
  session.send(kInitialize);
  ASSERT_EQ(session.receive()["id"], 1);
  session.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"wait_for_cancel"}})");
  session.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"ping"}})");
  const auto refused = session.receive();
  EXPECT_EQ(refused["id"], 3);
  // The servers that ship have no option for the ceiling: the text names what the client can do.
  EXPECT_EQ(refused["error"]["message"],
            "more than 1 requests in flight; send more once answers to those already sent have come back");
  session.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
}

TEST(StdioServer, RequestsPipelinedBehindInitializeFindTheSessionInitialised) {
  PipeSession session;
  session.send(kInitialize);
  session.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"ping"}})");
  EXPECT_EQ(session.receive()["id"], 1);
  const auto ping = session.receive();
  EXPECT_EQ(ping["id"], 2);
  EXPECT_EQ(ping["result"]["content"][0]["text"], "pong");
}

TEST(StdioServer, ANotificationReachesTheClientOnlyWhileItIsConnected) {
  PipeSession session;
  session.send(kInitialize);
  ASSERT_EQ(session.receive()["id"], 1);
  session.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"announce"}})");
  // The notification is written by a worker of its own, so it may come before or after the answer.
  std::vector<nlohmann::json> received{session.receive(), session.receive()};
  std::ranges::sort(received, {}, [](const nlohmann::json& message) { return message.contains("id"); });
  // The notification has no parameters, so the message carries no `params` member.
  EXPECT_EQ(received[0], (nlohmann::json{{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}}));
  EXPECT_EQ(received[1]["id"], 2);
  EXPECT_EQ(received[1]["result"]["content"][0]["text"], "sent");
  session.finish();
  EXPECT_FALSE(session.server().notify_client("notifications/tools/list_changed", nlohmann::json()));
}

std::string wait_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":"wait_for_cancel"}})";
}

std::string cancel_of(int id) {
  return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + std::to_string(id) + "}}";
}

std::string echo_call(int id, std::size_t pad) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"ping","arguments":{"message":")" + std::string(pad, 'x') + "\"}}}";
}

// Initialises the session and holds `count` workers with wait_for_cancel calls 2, 3, ... until they are cancelled.
void hold_workers(PipeSession& session, int count) {
  session.send(kInitialize);
  ASSERT_EQ(session.receive()["id"], 1);
  for (int id = 2; id < 2 + count; ++id) session.send(wait_call(id));
  session.await_started(count);
}

TEST(StdioServer, RequestsWhoseIdCannotBeEchoedAreAnsweredAsInvalid) {
  PipeSession session;
  // A float, a number beyond 64 bits either way (read as a float), an object, an array, a boolean, null.
  for (const std::string id : {"1.5", "2.0", "1e3", "18446744073709551616", "-9223372036854775809", R"({"n":1})",
                               "[1]", "true", "false", "null"}) {
    SCOPED_TRACE(id);
    session.send(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
    EXPECT_EQ(session.receive(), nlohmann::json::parse(R"({"jsonrpc":"2.0","id":null,
                                                          "error":{"code":-32600,"message":"Invalid Request"}})"));
  }
  // A version member of the wrong type is invalid too, and the id it came with is echoed.
  session.send(R"({"jsonrpc":2,"id":5,"method":"ping"})");
  const auto wrong_version = session.receive();
  EXPECT_EQ(wrong_version["id"], 5);
  EXPECT_EQ(wrong_version["error"]["code"], -32600);
  // The edges of the 64-bit range are ids like any other.
  session.send(kInitialize);
  EXPECT_EQ(session.receive()["id"], 1);
  for (const std::string id : {"18446744073709551615", "-9223372036854775808"}) {
    session.send(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
    const auto answer = session.receive();
    EXPECT_EQ(answer["id"].dump(), id);
    EXPECT_TRUE(answer.contains("result")) << answer.dump();
  }
}

// A call a free worker takes at once goes with the params read from its line; one that waits for a worker is
// read again from its line when a worker takes it. Both must run with the arguments the client sent.
TEST(StdioServer, ACallTakenAtOnceAndOneThatWaitedRunWithTheArgumentsSent) {
  StdioLimits limits;
  limits.workers = 1;
  PipeSession session(limits);
  const std::string arguments[] = {
      R"({"message":"plain"})",
      R"({"message":"caf\u00e9 \"q\" \\ \n","params":{"id":"a::b","n":[1,-2,3.5,null,true]}})",
      R"({"nested":{"a":[{"b":[[]]},{}],"big":18446744073709551615,"small":-9223372036854775808}})",
  };
  const auto call = [](int id, const std::string& with) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":"arguments","arguments":)" + with + "}}";
  };
  session.send(kInitialize);
  ASSERT_EQ(session.receive()["id"], 1);
  for (std::size_t k = 0; k < std::size(arguments); ++k) {
    SCOPED_TRACE(arguments[k]);
    const nlohmann::json sent = nlohmann::json::parse(arguments[k]);
    session.send(call(10 + static_cast<int>(k), arguments[k]));
    const auto at_once = session.receive();
    ASSERT_EQ(at_once["id"], 10 + static_cast<int>(k));
    EXPECT_EQ(nlohmann::json::parse(at_once["result"]["content"][0]["text"].get<std::string>()), sent);
  }
  // The one worker held, the calls wait as their lines.
  session.send(wait_call(2));
  session.await_started(1);
  for (std::size_t k = 0; k < std::size(arguments); ++k) session.send(call(20 + static_cast<int>(k), arguments[k]));
  session.send(cancel_of(2));
  for (std::size_t k = 0; k < std::size(arguments); ++k) {
    SCOPED_TRACE(arguments[k]);
    const auto waited = session.receive();
    ASSERT_EQ(waited["id"], 20 + static_cast<int>(k));
    EXPECT_EQ(nlohmann::json::parse(waited["result"]["content"][0]["text"].get<std::string>()),
              nlohmann::json::parse(arguments[k]));
  }
}

TEST(StdioServer, ControlRequestsAreAnsweredWhileEveryWorkerIsBusy) {
  StdioLimits limits;
  limits.workers = 2;
  PipeSession session(limits);
  hold_workers(session, 2);
  session.send(R"({"jsonrpc":"2.0","id":4,"method":"ping"})");
  session.send(R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})");
  // Both answers come before either busy call ends: those end only when cancelled, below.
  auto first = session.receive(), second = session.receive();
  if (first["id"] == 5) std::swap(first, second);
  EXPECT_EQ(first, nlohmann::json::parse(R"({"jsonrpc":"2.0","id":4,"result":{}})"));
  EXPECT_EQ(second["id"], 5);
  EXPECT_TRUE(second["result"]["tools"].is_array());
  session.send(cancel_of(2));
  session.send(cancel_of(3));
  // A tool call needs a worker: the cancelled calls gave theirs back.
  session.send(echo_call(6, 3));
  const auto echoed = session.receive();
  EXPECT_EQ(echoed["id"], 6);
  EXPECT_EQ(echoed["result"]["content"][0]["text"], "xxx");
  session.finish();
  EXPECT_EQ(session.stopped(), 2);
}

// One worker and lines of at most 1024 bytes, so that 16 * (1024 + 1024) = 32768 bytes may wait.
StdioLimits one_worker_short_lines() {
  StdioLimits limits;
  limits.workers = 1;
  limits.max_line_bytes = 1024;
  return limits;
}

TEST(StdioServer, RequestsPastTheBoundOfWaitingBytesAreRefusedAndTheRestServed) {
  PipeSession session(one_worker_short_lines());
  hold_workers(session, 1);
  const std::size_t line_bytes = echo_call(10, 900).size();
  const int fitting = static_cast<int>(kQueuedLines * (1024 + kQueuedMessageCharge) / (line_bytes + kQueuedMessageCharge));
  for (int id = 10; id < 50; ++id) session.send(echo_call(id, 900));
  session.send(R"({"jsonrpc":"2.0","id":100,"method":"ping"})");
  // Refusals are written as the lines are read, so all of them come before the answer to the ping.
  std::vector<int> refused;
  for (auto message = session.receive(); message["id"] != 100; message = session.receive()) {
    EXPECT_EQ(message["error"]["message"],
              "more than 32768 bytes of messages waiting for a worker; the limit is 16 times --max-line-bytes");
    refused.push_back(message["id"].get<int>());
  }
  std::vector<int> expected_refused;
  for (int id = 10 + fitting; id < 50; ++id) expected_refused.push_back(id);
  EXPECT_EQ(refused, expected_refused);
  // The calls that found room run once the worker is free, in order.
  session.send(cancel_of(2));
  for (int id = 10; id < 10 + fitting; ++id) EXPECT_EQ(session.receive()["id"], id);
}

TEST(StdioServer, NotificationsNothingHandlesAreDroppedAsTheyAreRead) {
  PipeSession session(one_worker_short_lines());
  hold_workers(session, 1);
  // Kept, these would hold more than the bound of waiting bytes and the calls below would be refused.
  for (int i = 0; i < 40; ++i) {
    session.send(R"({"jsonrpc":"2.0","method":"notifications/unheard_of","params":{"pad":")" + std::string(900, 'x') +
                 "\"}}");
  }
  for (int id = 10; id < 20; ++id) session.send(echo_call(id, 3));
  session.send(R"({"jsonrpc":"2.0","id":100,"method":"ping"})");
  EXPECT_EQ(session.receive()["id"], 100);
  session.send(cancel_of(2));
  for (int id = 10; id < 20; ++id) EXPECT_EQ(session.receive()["id"], id);
}

TEST(StdioServer, ARequestStillRunningPastTheDrainLimitIsCancelledAndNotAnswered) {
  StdioLimits limits;
  limits.drain_limit = std::chrono::milliseconds(10);
  PipeSession session(limits);
  hold_workers(session, 1);
  session.finish();
  EXPECT_EQ(session.stopped(), 1);
  EXPECT_TRUE(session.receive().is_discarded());
}

// The stack size a thread started without attributes gets here, which follows the process's stack limit.
std::size_t default_thread_stack_bytes() {
  pthread_attr_t attributes;
  std::size_t bytes = 0;
  if (::pthread_getattr_default_np(&attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
  }
  return bytes;
}

// The parameter is how far above the platform's default the limits set the stack; 0 sets none.
class WorkerStack : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WorkerStack, ToolCallsRunOnNamedWorkersWithTheStackTheLimitsGive) {
  const std::size_t platform = default_thread_stack_bytes();
  ASSERT_NE(platform, 0u);
  StdioLimits limits;
  limits.workers = 2;
  limits.worker_stack_bytes = GetParam() != 0 ? platform + GetParam() : 0;
  PipeSession session(limits);
  session.send(kInitialize);
  ASSERT_EQ(session.receive()["id"], 1);
  session.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"worker_thread"}})");
  const auto answer = session.receive();
  ASSERT_EQ(answer["id"], 2) << answer.dump();
  EXPECT_EQ(answer["result"]["content"][0]["text"], "mcp-worker");
  // At least: the thread library may hand out a larger stack it kept from a thread that ended.
  EXPECT_GE(answer["result"]["structuredContent"]["stack_bytes"].get<std::size_t>(),
            GetParam() != 0 ? limits.worker_stack_bytes : platform);
}

INSTANTIATE_TEST_SUITE_P(AboveDefault, WorkerStack,
                         ::testing::Values(std::size_t{0}, std::size_t{1} << 20, std::size_t{8} << 20));

// A tool answering rows of one text each, far more than the response budget lets through, so that its answer
// is a preview whose document carries the texts inside its own text.
core::ToolRoute text_rows_route(std::string text) {
  core::ToolRoute route;
  route.definition.name = "text_rows";
  route.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
  route.call = std::make_shared<const core::ToolCall>([text](core::ToolCallContext&) -> protocol::RpcOutcome {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 1500; ++i) rows.push_back({i, text});
    return nlohmann::json{{"content", {{{"type", "text"}, {"text", "rows: " + text}}}},
                          {"structuredContent", {{"rows", std::move(rows)}}}};
  });
  return route;
}

struct EscapingCase {
  const char* name;
  std::string text;
};
void PrintTo(const EscapingCase& c, std::ostream* os) { *os << c.name; }

class PreviewEscaping : public ::testing::TestWithParam<EscapingCase> {};

constexpr std::string_view kTextRowsCall =
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"text_rows","arguments":{}}})";

// The preview's document is written once, already escaped for the text block that carries it; the line on the
// wire is still byte for byte what the library writes for the same message, and the document is the one a
// caller without the transport gets.
TEST_P(PreviewEscaping, TheLineIsTheLibrarysTextOfTheMessage) {
  PipeSession session;
  session.server().register_tool_route(text_rows_route(GetParam().text));
  session.send(kInitialize);
  session.receive();
  session.send(kTextRowsCall);
  const std::string line = session.receive_line();
  const nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
  ASSERT_FALSE(message.is_discarded()) << line.substr(0, 200);
  EXPECT_EQ(line, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  const nlohmann::json& result = message["result"];
  ASSERT_TRUE(result["structuredContent"].contains("ferrule_preview")) << "not a preview";

  testing::Client direct{core::MethodServer::create(core::MethodServerConfig{})};
  direct.server->register_tool_route(text_rows_route(GetParam().text));
  direct.initialize();
  const auto expected = direct.call("text_rows", nlohmann::json::object());
  ASSERT_TRUE(expected);
  EXPECT_EQ(result["content"], (*expected)["content"]);
  // The rows shown read back as they were sent (a text that is not UTF-8 with its bad bytes replaced).
  const nlohmann::json document = nlohmann::json::parse(result["content"][0]["text"].get<std::string>());
  const nlohmann::json sent = nlohmann::json::parse(nlohmann::json(GetParam().text).dump(-1, ' ', false,
                                                                                         nlohmann::json::error_handler_t::replace));
  bool shown = false;
  for (const auto& field : document["response_budget"]["preview"]["fields"]) {
    if (field["path"] != "/rows") continue;
    for (const auto& item : field["items"]) {
      if (!item["complete"].get<bool>()) continue;
      EXPECT_EQ(item["value"][1], sent);
      shown = true;
    }
  }
  EXPECT_TRUE(shown);
}

// A preview past the transport's response limit is refused with its true size: the size of the same answer
// where the limit lets it through.
TEST_P(PreviewEscaping, APreviewPastTheResponseLimitIsRefusedWithItsSize) {
  std::size_t size = 0;
  {
    PipeSession session;
    session.server().register_tool_route(text_rows_route(GetParam().text));
    session.send(kInitialize);
    session.receive();
    session.send(kTextRowsCall);
    size = session.receive_line().size();
  }
  StdioLimits limits;
  limits.max_response_bytes = 6000;
  PipeSession session(limits);
  session.server().register_tool_route(text_rows_route(GetParam().text));
  session.send(kInitialize);
  session.receive();
  session.send(kTextRowsCall);
  const nlohmann::json refused = session.receive();
  EXPECT_EQ(refused["id"], 2);
  EXPECT_EQ(refused["error"]["message"], "response of " + std::to_string(size) +
                                             " bytes exceeds the limit of 6000 bytes set by --max-response-bytes");
}

std::string every_control_character() {
  std::string text;
  for (int c = 1; c < 0x20; ++c) text += static_cast<char>(c);
  return std::string(1, '\0') + text + "\x7f";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PreviewEscaping,
    ::testing::Values(EscapingCase{"plain", "caller_of_a_function"},
                      EscapingCase{"quotes_and_backslashes", R"(say "hi" \ " C:\path\ "")"},
                      EscapingCase{"control_characters", every_control_character()},
                      EscapingCase{"non_ascii", "é € 😀 \u07ff \uffff \U0010FFFF ✓"},
                      EscapingCase{"not_utf8", std::string("bad \xff and cut \xe2\x82 and \xed\xa0\x80 end")},
                      EscapingCase{"json_text", R"({"k":["v\n",1,{"q":"\""}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonDepth, CountsOnlyStructureOutsideStrings) {
  EXPECT_EQ(support::json_nesting_depth(R"({"a":[1,{"b":"[[[["}]})"), 3u);
  EXPECT_EQ(support::json_nesting_depth(R"("\"[")"), 0u);
}

}  // namespace
}  // namespace ferrule::stdio
