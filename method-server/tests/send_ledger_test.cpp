/*
 * Checks the ledger in which a server notes the size of what it sends, one JSON object per line.
 * The path comes from an environment variable at construction; requests then go through a client
 * and the file is read back and compared. One test drives the ledger directly to pin down how the
 * blocks of a result are counted. The last one shows that a ledger that cannot be written leaves
 * the answers unchanged.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include "server/protocol/versions.hpp"
#include "test_support.hpp"

namespace ferrule::core {
namespace {

using testing::Client;
using testing::TempDir;

// A constant time lets whole ledger lines be compared exactly, the ts member included.
std::int64_t fixed_millis() { return 1700000000000; }

// A server whose ledger is the given path; the variable is read once, at construction.
Client ledger_client(const std::filesystem::path& ledger) {
  ::setenv("FERRULE_SEND_LEDGER", ledger.c_str(), 1);
  // The variable is set only around this call, so servers created later in the same process do not
  // pick the ledger up.
  Client client{MethodServer::create(MethodServerConfig{})};
  ::unsetenv("FERRULE_SEND_LEDGER");
  // The clock can be replaced only where the server has a ledger, hence the check for null.
  if (client.server->send_ledger() != nullptr) client.server->send_ledger()->set_clock_for_testing(fixed_millis);
  return client;
}

std::vector<nlohmann::json> ledger_lines(const std::filesystem::path& ledger) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(testing::read_file(ledger));
  // Every line has to be complete JSON by itself; parse throws on a broken one and the test fails.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Five requests give five lines in the order sent, with initialize counted among them. Indexes
// below refer to that order.
TEST(SendLedger, RecordsListingsAndCallsWithTheirSizes) {
  TempDir tree;
  const auto ledger = tree.path() / "ledger.jsonl";
  Client client = ledger_client(ledger);
  ASSERT_TRUE(client.request("tools/list"));  // before initialize: no session label
  client.initialize("2025-06-18");
  ASSERT_TRUE(client.request("prompts/list"));
  ASSERT_TRUE(client.request(
      "prompts/list", {{"_meta", {{std::string(protocol::kMetaProtocolVersion), "2026-07-28"},
                                  {std::string(protocol::kMetaClientCapabilities), nlohmann::json::object()}}}}));
  ASSERT_TRUE(client.call("ping"));

  const auto lines = ledger_lines(ledger);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]["method"], "tools/list");
  EXPECT_FALSE(lines[0].contains("session"));
  EXPECT_EQ(lines[0]["tools"].back()["name"], "expand_response");
  EXPECT_EQ(lines[1]["method"], "initialize");
  // The 14 bytes are those of {"prompts":[]}. Comparing the whole object also rules out further
  // members, such as a session.
  EXPECT_EQ(lines[2], nlohmann::json({{"method", "prompts/list"}, {"total_bytes", 14}, {"ts", 1700000000000}}));
  // The same listing, asked for under another protocol version in _meta, takes 38 bytes instead of
  // 14.
  EXPECT_EQ(lines[3]["total_bytes"], 38);
  EXPECT_EQ(lines[4]["method"], "tools/call");
  EXPECT_EQ(lines[4]["tool"], "ping");
  EXPECT_EQ(lines[4]["arguments_bytes"], 4);  // "null": the call had no arguments
  EXPECT_EQ(lines[4]["budget"], "inline");
  // The length of "pong", the text the client receives.
  EXPECT_EQ(lines[4]["text_bytes"], 4);
  const std::string session = lines[4]["session"].get<std::string>();
  EXPECT_FALSE(session.empty());
  EXPECT_EQ(session.find_first_not_of("0123456789abcdef"), std::string::npos) << session;
  // Members are written in byte order of their names.
  const std::string first_line = testing::read_file(ledger).substr(0, testing::read_file(ledger).find('\n'));
  EXPECT_TRUE(first_line.starts_with("{\"method\":\"tools/list\",\"tools\":[")) << first_line;
}

// Sizes are bytes, not characters: "héllo" counts 6 because the accented letter takes two. The
// image, the bare 7 and the object without a type make three other blocks, and their texts are
// left out.
TEST(SendLedger, ATextCountsOnlyInTextBlocksAndEveryOtherBlockIsCounted) {
  TempDir tree;
  const auto path = tree.path() / "ledger.jsonl";
  SendLedger ledger(path.string());
  ledger.set_clock_for_testing(fixed_millis);
  const auto peer = std::make_shared<const nlohmann::json>(nlohmann::json::object());
  const auto result = nlohmann::json::parse(R"({"content": [{"type": "text", "text": "héllo"},
      {"type": "image", "data": "AA==", "text": "not counted"}, 7, {"text": "no type"}],
      "structuredContent": {"a": [1, 2]}, "isError": true})");
  ledger.record_tool_call(peer, "t", 12, result, "preview", false);
  const auto lines = ledger_lines(path);
  ASSERT_EQ(lines.size(), 1u);
  // {"a":[1,2]} without spaces gives the 11 structured bytes. The total likewise is the length of
  // the result's compact dump, not of the literal above.
  EXPECT_EQ(lines[0], nlohmann::json({{"arguments_bytes", 12}, {"budget", "preview"}, {"is_error", true},
                                      {"method", "tools/call"}, {"other_blocks", 3},
                                      {"session", protocol::session_label(peer)}, {"structured_bytes", 11},
                                      {"text_bytes", 6}, {"tool", "t"}, {"total_bytes", result.dump().size()},
                                      {"ts", 1700000000000}}));
}

TEST(SendLedger, AnUnwritableLedgerNeverChangesAnAnswer) {
  TempDir tree;
  // Neither of the two parent directories exists, and the ledger must not create them.
  Client missing_dir = ledger_client(tree.path() / "no" / "such" / "ledger.jsonl");
  missing_dir.initialize();
  EXPECT_EQ(missing_dir.call_text("ping"), "pong");
  EXPECT_FALSE(std::filesystem::exists(tree.path() / "no"));

  // A FIFO without a reader would block a writer; the ledger refuses anything but a regular file.
  const auto fifo = tree.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing normally waits for a reader, so a missing check would show as a
  // test that hangs here or at the ping.
  Client on_fifo = ledger_client(fifo);
  on_fifo.initialize();
  EXPECT_EQ(on_fifo.call_text("ping"), "pong");

  ::setenv("FERRULE_SEND_LEDGER", "", 1);
  auto server = MethodServer::create(MethodServerConfig{});
  ::unsetenv("FERRULE_SEND_LEDGER");
  EXPECT_EQ(server->send_ledger(), nullptr);
}

}  // namespace
}  // namespace ferrule::core
