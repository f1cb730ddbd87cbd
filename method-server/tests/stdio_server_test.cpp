#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "server/core/typed_tool.hpp"
#include "server/stdio/json_depth.hpp"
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
    waiting.call = std::make_shared<const core::ToolCall>([](core::ToolCallContext& context) -> protocol::RpcOutcome {
      // Bounded so that a missed cancellation fails the test instead of hanging it.
      for (int i = 0; i < 20000 && !context.request.cancelled.stop_requested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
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
    int to_server[2], from_server[2];
    EXPECT_EQ(::pipe(to_server), 0);
    EXPECT_EQ(::pipe(from_server), 0);
    write_fd_ = to_server[1];
    read_fd_ = from_server[0];
    thread_ = std::thread([this, in = to_server[0], out = from_server[1], limits] {
      serve_stdio(*server_, in, out, limits);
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

  void send(std::string_view line) {
    std::string text(line);
    text += '\n';
    ASSERT_EQ(::write(write_fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    if (write_fd_ >= 0) ::close(write_fd_);
    write_fd_ = -1;
  }
  nlohmann::json receive() {
    std::string line;
    char c;
    while (::read(read_fd_, &c, 1) == 1 && c != '\n') line += c;
    return nlohmann::json::parse(line, nullptr, false);
  }

 private:
  std::shared_ptr<core::MethodServer> server_;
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
  EXPECT_EQ(refused["error"]["message"], "more than 1 requests in flight; the limit is set by --max-in-flight");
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

TEST(JsonDepth, CountsOnlyStructureOutsideStrings) {
  EXPECT_EQ(json_nesting_depth(R"({"a":[1,{"b":"[[[["}]})"), 3u);
  EXPECT_EQ(json_nesting_depth(R"("\"[")"), 0u);
}

}  // namespace
}  // namespace ferrule::stdio
