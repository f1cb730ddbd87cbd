/*
 * Checks what a method server adds to a tool's answer after the tool has run, and the session log
 * behind part of it. A postprocess hook returns a note that is appended to the text, while skill
 * pointers in the router state yield hints naming skills the session has not yet seen. The log
 * remembers per session which skills were pointed at or delivered, so the order of calls within a
 * test decides which hint appears. The last test works on the log alone and checks what pruning
 * drops.
 */
#include <gtest/gtest.h>

#include "server/core/method_server.hpp"
#include "server/core/typed_tool.hpp"
#include "test_support.hpp"

namespace ferrule::core {
namespace {

using testing::Client;
using testing::TempDir;

// Records what the hook was handed and answers a fixed note.
class RecordingHook final : public ResultPostprocessHook {
 public:
  std::optional<std::string> postprocess(const std::string& tool, const nlohmann::json& arguments,
                                         const std::string& text, const PostprocessContext& context) override {
    tools.push_back(tool);
    last_arguments = arguments;
    last_text = text;
    last_context = context;
    // Read here because the depth is raised only while the hook runs; by the time the client has
    // its answer it is zero again.
    depth_inside = postprocess_depth();
    return note;
  }
  std::string note = "note";
  std::vector<std::string> tools;
  nlohmann::json last_arguments;
  std::string last_text;
  PostprocessContext last_context;
  std::uint32_t depth_inside = 0;
};

// Points the skills "alpha" and "be\"ta" at ping, as the skill injection would.
void point_skills_at_ping(MethodServer& server) {
  server.change_router([](ToolRouter&, RouterState& state) {
    state.skill_tool_name = "skill";
    // The quote inside the second name shows whether a hint escapes it, both where the skill is
    // named and in the suggested call.
    state.skill_pointers["ping"] = {"alpha", "be\"ta"};
  });
}

// The note follows the tool's own text after a blank line, and the hook receives the arguments as
// decoded JSON. Without a workspace the context has neither roots nor an active repository.
TEST(ResultNotes, HookSeesTheDecodedArgumentsAndItsNoteIsAppended) {
  auto hook = std::make_shared<RecordingHook>();
  MethodServerConfig config;
  config.postprocess_hook = hook;
  Client client{MethodServer::create(std::move(config))};
  client.initialize();
  EXPECT_EQ(client.call_text("ping", nlohmann::json{{"message", "hi"}}), "hi\n\nnote");
  EXPECT_EQ(hook->last_arguments, nlohmann::json({{"message", "hi"}}));
  EXPECT_TRUE(hook->last_context.source_roots.empty());
  EXPECT_FALSE(hook->last_context.active_repo);
  EXPECT_EQ(hook->depth_inside, 1u);
  EXPECT_EQ(postprocess_depth(), 0u);

  hook->note = "";
  // An empty note adds nothing at all, not even the separating blank line.
  EXPECT_EQ(client.call_text("ping"), "pong");
  // The no-source-root answer is not post-processed.
  hook->tools.clear();
  (void)client.call_text("grep", nlohmann::json{{"pattern", "x"}});
  EXPECT_TRUE(hook->tools.empty());
}

// Same hook, now with a local workspace: its root and its label, "local/" plus the directory name,
// reach the hook through the context.
TEST(ResultNotes, AWorkspaceLendsItsRootAndLabelToTheHook) {
  TempDir tree;
  tree.write("project/a.txt", "x");
  auto hook = std::make_shared<RecordingHook>();
  MethodServerConfig config = MethodServerConfig{}.with_workspace(*workspace::Workspace::open_local(tree.path() / "project"));
  config.postprocess_hook = hook;
  Client client{MethodServer::create(std::move(config))};
  client.initialize();
  // The test wrote only a.txt; the other entry appears because a workspace was opened there.
  EXPECT_EQ(client.call_text("list_source"), ".mcp-workspace/\na.txt\n\nnote");
  EXPECT_EQ(hook->last_context.source_roots, std::vector<std::string>{(tree.path() / "project").string()});
  EXPECT_EQ(hook->last_context.active_repo, "local/project");
}

// Being pointed at a skill and having loaded it are separate entries in the log, and either one
// keeps the skill out of later hints.
TEST(ResultNotes, SkillHintsNameEachSkillOnceAndNoneAlreadyDelivered) {
  Client client{MethodServer::create(MethodServerConfig{})};
  client.initialize();
  point_skills_at_ping(*client.server);
  EXPECT_EQ(client.call_text("ping"),
            "pong\n\nSkill \"alpha\" applies to this tool and has not been loaded this session — call skill(\"alpha\").\n"
            "Skill \"be\\\"ta\" applies to this tool and has not been loaded this session — call skill(\"be\\\"ta\").");
  // The session has been pointed at both: later answers do not repeat the pointers.
  EXPECT_EQ(client.call_text("ping"), "pong");
  EXPECT_EQ(client.call_text("ping"), "pong");
  // A skill the tool gains later is named once; one the session has already loaded is never named.
  {
    std::lock_guard lock(client.server->skill_log_mutex());
    // The entry is looked up by the session's peer record and points into the shared log, so it
    // may be used only while the lock is held. The block releases the lock before the next call.
    SessionSkillLog::Entry* entry = client.server->skill_log().find(client.session->peer_record());
    ASSERT_NE(entry, nullptr);
    entry->delivered.insert("delta");
  }
  // Of the three, alpha was pointed at by the first call and delta is marked as delivered, which
  // leaves gamma to be named.
  client.server->change_router([](ToolRouter&, RouterState& state) {
    state.skill_pointers["ping"] = {"alpha", "gamma", "delta"};
  });
  EXPECT_EQ(client.call_text("ping"),
            "pong\n\nSkill \"gamma\" applies to this tool and has not been loaded this session — call skill(\"gamma\").");
  EXPECT_EQ(client.call_text("ping"), "pong");
  // Outside a tool call there is no calling session, so no hint.
  EXPECT_EQ(skill_hint_for_tool(*client.server, "ping"), std::nullopt);
}

// Shows where a hint goes. With text blocks only, it joins the last of them; with structured
// content next to them, it becomes a block of its own, so the existing texts stay as the tool
// wrote them.
TEST(ResultNotes, RegisteredRoutesGainTheHintWhereTheRulesSay) {
  Client client{MethodServer::create(MethodServerConfig{})};
  client.initialize();
  const auto register_answering = [&](const std::string& name, nlohmann::json result) {
    ToolRoute route;
    route.definition.name = name;
    route.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
    // The result is captured by value, since the route outlives the call that registers it.
    route.call = std::make_shared<const ToolCall>([result](ToolCallContext&) -> protocol::RpcOutcome { return result; });
    client.server->register_tool_route(route);
    client.server->change_router([&](ToolRouter&, RouterState& state) {
      state.skill_tool_name = "skill";
      state.skill_pointers[name] = {name + "_skill"};  // one skill each: a session is pointed at a skill once
    });
  };
  const nlohmann::json two_texts = {{"content", {{{"type", "text"}, {"text", "a"}}, {{"type", "text"}, {"text", "b"}}}}};
  register_answering("plain", two_texts);
  nlohmann::json structured = two_texts;
  structured["structuredContent"] = {{"x", 1}};
  register_answering("structured", structured);

  auto plain = client.call("plain");
  ASSERT_TRUE(plain);
  ASSERT_EQ((*plain)["content"].size(), 2u);
  EXPECT_TRUE((*plain)["content"][1]["text"].get<std::string>().starts_with("b\n\nSkill \"plain_skill\""));
  auto with_structure = client.call("structured");
  ASSERT_TRUE(with_structure);
  // Two blocks went in and three come out, with the second still a bare "b".
  ASSERT_EQ((*with_structure)["content"].size(), 3u);
  EXPECT_EQ((*with_structure)["content"][1]["text"], "b");
  EXPECT_TRUE((*with_structure)["content"][2]["text"].get<std::string>().starts_with("Skill \"structured_skill\""));

  // A call that ends in a protocol error shows no hint, so the session is still pointed at the skill by the next.
  auto calls = std::make_shared<int>(0);
  // The skill tool's name was already set while registering the earlier routes, so this one needs
  // only its pointer.
  ToolRoute flaky;
  flaky.definition.name = "flaky";
  flaky.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
  flaky.call = std::make_shared<const ToolCall>([calls, two_texts](ToolCallContext&) -> protocol::RpcOutcome {
    // The counter is shared with the lambda and makes the first call fail and the second succeed.
    if ((*calls)++ == 0) return std::unexpected(protocol::RpcError::make(protocol::kInternalError, "broken"));
    return two_texts;
  });
  client.server->register_tool_route(flaky);
  client.server->change_router([](ToolRouter&, RouterState& state) { state.skill_pointers["flaky"] = {"flaky_skill"}; });
  // This must not use up the pointer: marking the skill as shown here would leave the retry
  // without a hint.
  EXPECT_FALSE(client.call("flaky"));
  auto retried = client.call("flaky");
  ASSERT_TRUE(retried);
  EXPECT_TRUE((*retried)["content"][1]["text"].get<std::string>().starts_with("b\n\nSkill \"flaky_skill\""));
}

// Thirty-four entries go in. The sessions were last active 100 down to 68 seconds ago, and one
// more 600 seconds ago. That last one and sessions[0] are dropped, which leaves 32.
TEST(SessionSkillLog, PrunesIdleSessionsThenTheLeastRecentBeyondTheCeiling) {
  SessionSkillLog log;
  const auto now = Clock::now();
  std::vector<protocol::PeerRecord> sessions;
  for (int i = 0; i < 33; ++i) {
    // Lookups go by peer record, so the test keeps the pointers to ask for particular sessions
    // afterwards.
    sessions.push_back(std::make_shared<const nlohmann::json>(i));
    log.entries.push_back(SessionSkillLog::Entry{sessions.back(), {}, now - std::chrono::seconds(100 - i), {}});
  }
  log.entries.push_back(SessionSkillLog::Entry{std::make_shared<const nlohmann::json>(99), {}, now - std::chrono::seconds(600), {}});
  log.prune(now);
  ASSERT_EQ(log.entries.size(), 32u);
  EXPECT_EQ(log.find(sessions[0]), nullptr);  // the oldest activity went
  EXPECT_NE(log.find(sessions[1]), nullptr);
}

}  // namespace
}  // namespace ferrule::core
