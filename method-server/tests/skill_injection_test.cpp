// Gating and injection: which skills are offered, what the tool descriptions, prompts and the loader tool
// carry after a pass, and what a later pass takes back out.
#include <gtest/gtest.h>

#include "server/core/skill_injection.hpp"
#include "server/core/typed_tool.hpp"
#include "server/args/tool_args.hpp"
#include "server/support/siphash.hpp"
#include "test_support.hpp"

namespace ferrule::core {
namespace {

using skills::Delivery;
using skills::LoadedSkill;

// Without `tools` the skill references no tool, and injection then goes by the skill's own name,
// as the `grep` cases rely on.
LoadedSkill skill(const std::string& name, const std::string& body, std::vector<std::string> tools = {},
                  Delivery delivery = Delivery::lazy) {
  LoadedSkill loaded{skills::InlineSource{}, {}, body};
  loaded.frontmatter.name = name;
  // Padded on both sides so that the expected blocks show the description being trimmed.
  loaded.frontmatter.description = "  when " + name + "  ";
  loaded.frontmatter.references_tools = std::move(tools);
  loaded.frontmatter.delivery = delivery;
  return loaded;
}

// Skills are keyed by name, so a second one with the same name replaces the first. Leaving out the
// gate context makes graph conditions undecided.
skills::ResolvedSkills resolved_of(std::vector<LoadedSkill> loaded,
                                   std::shared_ptr<const skills::SkillGateContext> gate = nullptr) {
  skills::ResolvedSkills resolved;
  resolved.gate_context = std::move(gate);
  for (auto& s : loaded) resolved.skills.insert_or_assign(s.frontmatter.name, std::move(s));
  return resolved;
}

ToolRoute plain_tool(const std::string& name, std::optional<std::string> description) {
  ToolRoute route = typed_tool_route(name, "", args::skill_args(),
                                     [](const nlohmann::json&) { return ToolOutcome{"ok", false}; });
  // Set after the route is built, because the builder takes a plain string and a tool with no
  // description must be told apart from one with an empty description.
  route.definition.description = std::move(description);
  return route;
}

// The client is built from the server, so `server` has to be declared first. Both tools are
// registered before the client initializes, and `bare` has no description, which lets a test see
// whether injection restores its absence.
struct Fixture {
  std::shared_ptr<MethodServer> server = MethodServer::create({});
  testing::Client client{server};
  Fixture() {
    server->register_tool_route(plain_tool("grep", "Search text."));
    server->register_tool_route(plain_tool("bare", std::nullopt));
    client.initialize();
  }
  // Returns nothing both for a tool that is not registered and for one without a description, so
  // absence of a tool has to be checked on the router itself.
  std::optional<std::string> description(const std::string& tool) const {
    const ToolRoute* route = server->tool_router_snapshot()->find(tool);
    return route ? route->definition.description : std::nullopt;
  }
};

TEST(SkillGating, ReportsEveryConditionInOrder) {
  // Answers no to the node type condition and declines to answer the property condition, which
  // gives one failed and one undecided outcome from a single context.
  struct Gate : skills::SkillGateContext {
    std::optional<bool> evaluate_graph_condition(const skills::GraphCondition& c) const override {
      if (std::holds_alternative<skills::GraphPropertyCheck>(c)) return std::nullopt;
      return false;
    }
  };
  skills::SkillFrontmatter front;
  front.applies_when = skills::AppliesWhen{};
  front.applies_when->graph_has_node_type = std::vector<std::string>{"Function", "Class"};
  front.applies_when->graph_has_property = skills::GraphPropertyCheck{"Function", "id"};
  front.applies_when->tool_registered = "grep";
  front.applies_when->extension_enabled = "csv";
  const auto resolved = resolved_of({}, std::make_shared<Gate>());
  // The last two arguments are the registered tool names and the extension settings. `csv` counts
  // as enabled because its value is an object.
  const auto report = skills::evaluate_applies_when(resolved, front, {"grep"}, {{"csv", {{"port", 0}}}});
  using skills::PredicateOutcome;
  // Evaluation does not stop at the first failure: the tool and extension conditions are still
  // reported after the failed node type. The list of node types is one condition with one outcome.
  const std::vector<std::pair<std::string, PredicateOutcome>> expected = {
      {"graph_has_node_type: [\"Function\", \"Class\"]", PredicateOutcome::fail},
      {"graph_has_property: Function.id", PredicateOutcome::undecided},
      {"tool_registered: grep", PredicateOutcome::pass},
      {"extension_enabled: csv", PredicateOutcome::pass}};
  EXPECT_EQ(report.outcomes, expected);
  EXPECT_FALSE(report.all_passed);
  // The key alone does not enable an extension: `false` and `null` both count as off, even though
  // `csv` is present in the settings.
  for (const nlohmann::json& value : {nlohmann::json(false), nlohmann::json(nullptr)}) {
    skills::SkillFrontmatter ext;
    ext.applies_when = skills::AppliesWhen{};
    ext.applies_when->extension_enabled = "csv";
    EXPECT_FALSE(skills::evaluate_applies_when(resolved, ext, {}, {{"csv", value}}).all_passed);
  }
}

TEST(SkillInjection, LazyAndEagerBlocksPromptsAndTheLoader) {
  Fixture f;
  // `grep` references no tool and so lands on the tool of its own name, while `eager` is sent to
  // `bare`. The bodies are padded with spaces to show where trimming happens and where it does
  // not.
  auto advertised = inject_skills(*f.server, {},
                                  resolved_of({skill("grep", " grep body "), skill("eager", "  E  ", {"bare"}, Delivery::eager),
                                               skill("ghost", "g", {"missing"}), skill("skill", "s")}));
  ASSERT_TRUE(advertised);
  ASSERT_EQ(advertised->size(), 2u);  // ghost targets only unregistered tools; "skill" collides with the loader
  EXPECT_EQ((*advertised)[0].name, "eager");
  // A lazy skill leaves its body out and points to the loader. The marker comment names the skill
  // that owns the block, and the original text stays in front of it.
  EXPECT_EQ(f.description("grep"),
            "Search text.\n\n<!-- mcp-skill:grep -->\n\n## When to use\n\nwhen grep\n\nLoad the full methodology "
            "with skill(\"grep\") before first use.");
  // With no original description the block starts at once, without the blank lines that would
  // separate it. An eager skill puts its body in, trimmed from `  E  ` to `E`.
  EXPECT_EQ(f.description("bare"), "<!-- mcp-skill:eager -->\n\n## When to use\n\nwhen eager\n\n## Methodology\n\nE");
  // The loader trims the requested name but hands the body back untouched, spaces included.
  EXPECT_EQ(f.client.call_text("skill", nlohmann::json{{"name", "  grep "}}), " grep body ");
  // Names are matched by case, and a miss is answered with the active names in sorted order.
  EXPECT_EQ(f.client.call_text("skill", nlohmann::json{{"name", "Grep"}}),
            "No skill named \"Grep\" is active in this session. Active skills: eager, grep.");
  auto prompt = f.client.request("prompts/get", {{"name", "grep"}});
  ASSERT_TRUE(prompt);
  EXPECT_EQ((*prompt)["messages"][0]["role"], "assistant");
  EXPECT_EQ((*prompt)["messages"][0]["content"]["text"], " grep body ");

  // Same skills again: nothing changes. An empty set takes everything back out.
  ASSERT_TRUE(inject_skills(*f.server, {}, resolved_of({skill("grep", " grep body "),
                                                        skill("eager", "  E  ", {"bare"}, Delivery::eager)})));
  // The first marker for `grep` is also the last marker of any skill, so the second pass replaced
  // the block instead of adding another.
  EXPECT_EQ(f.description("grep").value().find("<!-- mcp-skill:grep -->"),
            f.description("grep").value().rfind("<!-- mcp-skill:"));
  ASSERT_TRUE(inject_skills(*f.server, {}, resolved_of({})));
  EXPECT_EQ(f.description("grep"), "Search text.");
  // The description is absent again, not an empty string left behind.
  EXPECT_EQ(f.description("bare"), std::nullopt);
  EXPECT_EQ(f.server->tool_router_snapshot()->find("skill"), nullptr);
  EXPECT_TRUE(f.server->prompt_table_snapshot()->empty());
}

TEST(SkillInjection, SuppressedSkillsStillInstallTheLoader) {
  Fixture f;
  LoadedSkill gated = skill("graphy", "b");
  gated.frontmatter.applies_when = skills::AppliesWhen{};
  gated.frontmatter.applies_when->graph_has_node_type = std::vector<std::string>{"Function"};
  auto advertised = inject_skills(*f.server, {}, resolved_of({gated}));  // no gate context: undecided
  ASSERT_TRUE(advertised);
  // Nothing is advertised, yet the loader is there to answer. Its reply lists no active skill, so
  // a suppressed skill cannot be loaded by asking for its name.
  EXPECT_TRUE(advertised->empty());
  EXPECT_EQ(f.client.call_text("skill", nlohmann::json{{"name", "graphy"}}),
            "No skill named \"graphy\" is active in this session. Active skills: (none).");
}

TEST(SkillInjection, ForeignSkillToolMakesLazySkillsEager) {
  Fixture f;
  // The name is taken before the first pass, so no loader of the server's own can be installed. A
  // lazy block would then point to a tool that does not serve skills, hence the body goes into the
  // description.
  f.server->register_tool_route(plain_tool("skill", "someone else's"));
  ASSERT_TRUE(inject_skills(*f.server, {}, resolved_of({skill("grep", "B")})));
  EXPECT_EQ(f.description("grep"),
            "Search text.\n\n<!-- mcp-skill:grep -->\n\n## When to use\n\nwhen grep\n\n## Methodology\n\nB");
  EXPECT_EQ(f.description("skill"), "someone else's");
  EXPECT_FALSE(f.server->skill_tool_name());
}

TEST(SkillInjection, ChangedBodiesAreDroppedFromSessionRecords) {
  Fixture f;
  ASSERT_TRUE(inject_skills(*f.server, {}, resolved_of({skill("grep", "v1"), skill("keep", "k")})));
  {
    // Identifies the client's session, which is the key its deliveries are recorded under.
    const protocol::PeerRecord session = f.client.session->peer_record();
    ASSERT_EQ(f.client.call_text("skill", nlohmann::json{{"name", "grep"}}), "v1");
    ASSERT_EQ(f.client.call_text("skill", nlohmann::json{{"name", "keep"}}), "k");
    // Only the body of `grep` differs from the first pass. Its delivery record must go because the
    // session has seen `v1` and not `v2`; `keep` stays recorded since its body is the same.
    ASSERT_TRUE(inject_skills(*f.server, {}, resolved_of({skill("grep", "v2"), skill("keep", "k")})));
    // `entry` points into the log, so the lock is held until the last check on it is done.
    std::lock_guard lock(f.server->skill_log_mutex());
    const auto* entry = f.server->skill_log().find(session);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->delivered, (std::set<std::string>{"keep"}));
  }
}

TEST(SkillInjection, RefusedInsideAHookAndAfterTheServerIsGone) {
  Fixture f;
  {
    // The refusal applies while this scope is alive. It ends with the block, which is why the
    // later call through the reloader is accepted.
    HookDepthScope hook;
    auto refused = inject_skills(*f.server, {}, resolved_of({skill("grep", "B")}));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("reinject_skills was called from inside a result-postprocess hook"));
  }
  // The refused call left the description as it was: nothing is written before the refusal.
  EXPECT_EQ(f.description("grep"), "Search text.");
  SkillReloader reloader(f.server, {});
  EXPECT_TRUE(reloader.reinject_skills(resolved_of({})));
  // Outlives the server it points to. The reloader must report the lost server as an error and not
  // reach into it.
  std::weak_ptr<MethodServer> gone;
  {
    auto other = MethodServer::create({});
    gone = other;
  }
  EXPECT_EQ(SkillReloader(gone, {}).reinject_skills(resolved_of({})).error(),
            "reinject_skills: the server this SkillReloader came from has been dropped");
}

// Expected values from CPython's own SipHash-1-3 with a zero key (PYTHONHASHSEED=0: hash(body + b"\xff")).
TEST(SkillInjection, FingerprintIsSipHashOneThreeOverTheBodyAndAMarker) {
  EXPECT_EQ(support::body_fingerprint(""), 3476900567878811119ULL);
  EXPECT_EQ(support::body_fingerprint("a"), 8186225505942432243ULL);
  // This text has 31 bytes and the marker makes 32, which is four whole 8-byte words. The single
  // `a` with its marker is 2 bytes and reaches the hash only through the final partial word, so
  // both paths are covered.
  EXPECT_EQ(support::body_fingerprint("hello world, a longer body text"), 125668636743575536ULL);
}

}  // namespace
}  // namespace ferrule::core
