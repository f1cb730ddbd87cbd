/*
 * Checks how the method server answers requests: which protocol version it settles on, how that
 * version shapes an answer, and which code and message a refusal carries. Each test starts from a
 * server of its own, made by make_client, and the ones that need a session call initialize on it
 * first. An answer tests true for a result and false for an error. The ASSERT on that comes before
 * the answer is read, because it ends the test when the wrong kind has arrived.
 */
#include <gtest/gtest.h>

#include "server/core/method_server.hpp"
#include "server/protocol/versions.hpp"
#include "test_support.hpp"

namespace ferrule::core {
namespace {

using testing::Client;

Client make_client() { return Client{MethodServer::create(MethodServerConfig{})}; }

nlohmann::json current_meta() {
  // Both fields are needed: the capabilities may be an empty object, but a request that names this
  // version without them is refused with -32602.
  return {{std::string(protocol::kMetaProtocolVersion), "2026-07-28"},
          {std::string(protocol::kMetaClientCapabilities), nlohmann::json::object()}};
}

TEST(Dispatch, PingDependsOnTheNegotiatedVersion) {
  Client legacy = make_client();
  legacy.initialize("2025-06-18");
  // The same method has two outcomes: an empty object under 2025-06-18, and "method not found"
  // (-32601) under 2026-07-28, with the bare method name as the message.
  auto answer = legacy.request("ping");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, nlohmann::json::object());

  Client current = make_client();
  current.initialize("2026-07-28");
  answer = current.request("ping");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, -32601);
  EXPECT_EQ(answer.error().message, "ping");
}

TEST(Dispatch, InitializeNegotiatesOnlySupportedVersions) {
  Client client = make_client();
  auto answer = client.request("initialize", {{"protocolVersion", "2025-03-26"}, {"capabilities", nlohmann::json::object()}});
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["protocolVersion"], "2025-03-26");
  EXPECT_EQ((*answer)["serverInfo"]["name"], "MCP Server");

  Client other = make_client();
  // An unknown version is no error here. The server offers one of its own and leaves the client to
  // decide: 1999-01-01 is answered with 2024-11-05, the oldest entry of the supported list that
  // the next test spells out.
  answer = other.request("initialize", {{"protocolVersion", "1999-01-01"}, {"capabilities", nlohmann::json::object()}});
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["protocolVersion"], "2024-11-05");
}

TEST(Dispatch, UnsupportedMetaVersionIsRefusedBeforeAnythingElse) {
  Client client = make_client();  // not even initialized
  // A tool call without initialize would by itself give -32600, as
  // ToolCallBeforeInitializeIsRefused shows. Getting -32022 here proves that the version in _meta
  // is checked before the session state.
  auto answer = client.request(
      "tools/call", {{"name", "ping"}, {"_meta", {{std::string(protocol::kMetaProtocolVersion), "2099-01-01"}}}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, -32022);
  EXPECT_EQ(answer.error().message, "Unsupported protocol version");
  // The data repeats the refused version and lists the accepted ones, so a client can pick another
  // and retry. The list is compared whole and in order, so supporting a further version means
  // changing this line too.
  EXPECT_EQ((*answer.error().data)["requested"], "2099-01-01");
  EXPECT_EQ((*answer.error().data)["supported"],
            nlohmann::json::array({"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25", "2026-07-28"}));
}

TEST(Dispatch, CurrentRequestsMustCarryTheirCapabilities) {
  Client client = make_client();
  client.initialize();
  auto answer =
      client.request("tools/list", {{"_meta", {{std::string(protocol::kMetaProtocolVersion), "2026-07-28"}}}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, -32602);
  // The message ends with the name of the missing field, so a client can tell which one to add.
  EXPECT_EQ(answer.error().message, "request _meta is missing or has malformed required fields: " +
                                        std::string(protocol::kMetaClientCapabilities));
  answer = client.request("tools/list", {{"_meta", current_meta()}});
  ASSERT_TRUE(answer);
  // These three members belong to the current version's list answers. LegacyListsCarryNoResultType
  // checks that a client on 2025-11-25 does not get the first two.
  EXPECT_EQ((*answer)["resultType"], "complete");
  EXPECT_EQ((*answer)["ttlMs"], 0);
  EXPECT_EQ((*answer)["cacheScope"], "public");
}

TEST(Dispatch, LegacyListsCarryNoResultType) {
  Client client = make_client();
  client.initialize("2025-11-25");
  auto tools = client.request("tools/list");
  ASSERT_TRUE(tools);
  EXPECT_FALSE(tools->contains("resultType"));
  EXPECT_FALSE(tools->contains("ttlMs"));
  auto prompts = client.request("prompts/list");
  ASSERT_TRUE(prompts);
  // Comparing the whole object rules out extra members as well, so no separate checks for
  // resultType and ttlMs are needed.
  EXPECT_EQ(*prompts, nlohmann::json({{"prompts", nlohmann::json::array()}}));
}

// One row of the table below. The error code picks the branch in the test body, so `result` is
// read only when the code is 0, and the error rows can leave it null.
struct MethodCase {
  const char* method;
  int error_code;  // 0 for a result
  const char* result;
};
// GoogleTest finds this overload through the namespace of MethodCase, so it has to stay beside the
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const MethodCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.method); }

class StandardAnswerTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(StandardAnswerTest, AnswersAsTheProtocolLayerDoes) {
  Client client = make_client();
  client.initialize();
  auto answer = client.request(GetParam().method);
  if (GetParam().error_code != 0) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, GetParam().error_code);
    // The method comes back unchanged, slash and blank included: "no/such Method" is both the
    // request and the message.
    EXPECT_EQ(answer.error().message, GetParam().method);
    EXPECT_FALSE(answer.error().data);
  } else {
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, nlohmann::json::parse(GetParam().result));
  }
}

// The first three rows get a well-formed empty result although nothing is registered for them. The
// other five are refused alike, whether the protocol knows the name (resources/read) or not
// (no/such Method).
INSTANTIATE_TEST_SUITE_P(Methods, StandardAnswerTest,
                         ::testing::Values(MethodCase{"resources/list", 0, R"({"resources":[]})"},
                                           MethodCase{"resources/templates/list", 0, R"({"resourceTemplates":[]})"},
                                           MethodCase{"completion/complete", 0, R"({"completion":{"values":[]}})"},
                                           MethodCase{"resources/read", -32601, nullptr},
                                           MethodCase{"logging/setLevel", -32601, nullptr},
                                           MethodCase{"resources/subscribe", -32601, nullptr},
                                           MethodCase{"tasks/get", -32601, nullptr},
                                           MethodCase{"no/such Method", -32601, nullptr}));

TEST(Dispatch, ToolCallBeforeInitializeIsRefused) {
  Client client = make_client();
  auto answer = client.call("ping");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, -32600);
  EXPECT_EQ(answer.error().message, "initialize is required");
}

TEST(Dispatch, ToolListIsSortedWithTheExpansionToolLast) {
  Client client = make_client();
  client.initialize();
  auto answer = client.request("tools/list");
  ASSERT_TRUE(answer);
  std::vector<std::string> names;
  for (const auto& tool : (*answer)["tools"]) names.push_back(tool["name"]);
  // By name alone expand_response would come first, ahead of grep. Its place at the end shows that
  // it is added after the others are sorted, and the index 4 used below relies on that.
  EXPECT_EQ(names, (std::vector<std::string>{"grep", "list_source", "ping", "read_source", "expand_response"}));
  // Every listed tool advertises the very member its calls read for response options, the expansion tool too
  // (declared with it, not decorated: its description carries no second budget sentence).
  EXPECT_TRUE((*answer)["tools"][0]["inputSchema"]["properties"].contains("_response"));
  const nlohmann::json& expansion = (*answer)["tools"][4];
  EXPECT_TRUE(expansion["inputSchema"]["properties"].contains("_response"));
  EXPECT_FALSE(expansion["inputSchema"]["properties"].contains("response"));
  EXPECT_EQ(expansion["description"].get<std::string>().find("Responses default to"), std::string::npos);
  for (const auto& [name, property] : expansion["inputSchema"]["properties"].items()) {
    EXPECT_TRUE(property.contains("description")) << name;
  }
}

TEST(Dispatch, PromptNotFoundListsTheAvailableOnesByName) {
  Client client = make_client();
  client.initialize();
  auto answer = client.request("prompts/get", {{"name", "missing"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, -32602);
  EXPECT_EQ(answer.error().message, "prompt 'missing' not found");
  EXPECT_EQ(*answer.error().data, nlohmann::json({{"available_prompts", nlohmann::json::array()}}));

  // Registered in reverse order on purpose: the expected list, alpha before zeta, then cannot come
  // from the order of registration. It also shows that prompts added after initialize are seen by
  // the next request.
  for (const char* name : {"zeta", "alpha"}) {
    PromptRoute route;
    route.definition = {{"name", name}};
    // The handler sets resultType itself, so its absence from the final answer shows that the
    // server removes it for this client.
    route.handler = std::make_shared<const PromptHandler>(
        [](const nlohmann::json&, protocol::RequestContext&) -> protocol::RpcOutcome {
          return nlohmann::json{{"messages", nlohmann::json::array()}, {"resultType", "complete"}};
        });
    client.server->register_prompt(name, route);
  }
  answer = client.request("prompts/get", {{"name", "missing"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ((*answer.error().data)["available_prompts"], nlohmann::json::array({"alpha", "zeta"}));
  answer = client.request("prompts/get", {{"name", "zeta"}});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->contains("resultType"));  // a legacy client gets none
}

}  // namespace
}  // namespace ferrule::core
